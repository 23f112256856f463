#pragma once

#include <QString>

// A copy of a file beside it that is edited in place and then renamed over
// the original, so that a failed or interrupted write never leaves a
// half-written file behind.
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
    // Replaces the destination by the copy (an atomic rename).
    void commit();

private:
    QString m_destination;
    QString m_path;
    bool m_committed = false;
};

// Replaces `path` by `content` through a temporary file in the same folder.
void replace_file_content(const QString& path, const QByteArray& content);

} // namespace tessaly::backend::audio_metadata
