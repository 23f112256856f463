#pragma once

#include <QString>

namespace tessaly::ui {

// How many tracks may be written at once: each reserves a slot that a
// SIGTERM handler reads to remove the unfinished files.
constexpr int kMaxPendingTrackFiles = 32;

// A track while it is written. FFmpeg and the tag writer work on a hidden
// name in the title folder; commit() syncs the file to disk and renames it to
// its final name. Until then the final name does not exist, so a killed
// process, a full disk or a cancelled export never leaves a broken track
// under a track's name. Destroyed without commit, the file is removed; a
// SIGTERM removes it too (after SIGKILL only the hidden file may remain).
class PendingTrackFile {
public:
    // Reserves the hidden name beside `finalPath` (created exclusively);
    // throws tessaly::Failure naming the folder when that is impossible.
    explicit PendingTrackFile(const QString& finalPath);
    ~PendingTrackFile();
    PendingTrackFile(const PendingTrackFile&) = delete;
    PendingTrackFile& operator=(const PendingTrackFile&) = delete;

    const QString& path() const { return m_path; }
    // fsync, rename to the final name, fsync the folder. Throws
    // tessaly::Failure with the system's text and the final path.
    void commit();

private:
    QString m_finalPath;
    QString m_path;
    int m_slot = -1;
    bool m_committed = false;
};

// "Could not write {path}: {system text}", from the catalogue.
QString fileWriteFailure(const QString& path, const QString& systemText);

// When FFmpeg's output shows that writing failed for a reason of the file
// system (no space, quota, file too large, read-only, killed by a file-size
// limit), the system's text of it; else nothing.
QString fileSystemProblemIn(const QString& ffmpegOutput);

} // namespace tessaly::ui
