#pragma once

#include <QList>
#include <QString>

namespace tessaly::ui {

// One written track as a playlist lists it.
struct PlaylistEntry {
    QString fileName; // relative to the playlist's folder
    QString title;
    double seconds = 0;
};

// "<title folder>/<sanitised project title>.m3u8".
QString playlistPath(const QString& titleFolder, const QString& projectTitle);

// An extended M3U in UTF-8: "#EXTM3U", then "#EXTINF:{whole seconds},{title}"
// and the file name per entry, in the given order.
QByteArray renderPlaylist(const QList<PlaylistEntry>& entries);

// Writes the playlist whole or not at all (a temporary file renamed into
// place); throws tessaly::Failure "Could not write {path}: {system text}".
void writePlaylist(const QString& path, const QList<PlaylistEntry>& entries);

} // namespace tessaly::ui
