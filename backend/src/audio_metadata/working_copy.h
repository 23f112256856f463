#pragma once

#include <QString>
#include <functional>

class QFile;
class QIODevice;

// A copy of a file beside it that is edited in place and then renamed over
// the original, so that a failed or interrupted write never leaves a
// half-written file behind. Every new file is synced to disk before it is
// renamed, so that a crash or power cut after the rename cannot leave an
// empty or partly written track in its place.
namespace tessaly::backend::audio_metadata {

class WorkingCopy {
public:
    // Copies `destination` into a hidden file in the same folder; throws
    // tessaly::Failure with the file system's text.
    explicit WorkingCopy(const QString& destination);
    ~WorkingCopy(); // removes the copy unless it was committed
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    const QString& path() const { return m_path; }
    // Syncs the copy and replaces the destination by it (an atomic rename).
    void commit();

private:
    QString m_destination;
    QString m_path;
    bool m_committed = false;
};

// Replaces `path` by what `fill` writes into a temporary file in the same
// folder; `fill` throws tessaly::Failure to give up, leaving `path` as it was.
void replace_file(const QString& path, const std::function<void(QIODevice&)>& fill);

// Copies `from` from `offset` to its end into `to`, a block at a time.
void copy_to_end(QFile& from, qint64 offset, QIODevice& to);

} // namespace tessaly::backend::audio_metadata
