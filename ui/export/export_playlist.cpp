/*
 * Builds and saves an extended M3U playlist. renderPlaylist turns the entries into UTF-8 text,
 * writePlaylist saves those bytes in one step through QSaveFile, and playlistPath names the file
 * after the sanitised project title.
 */
#include "ui/export/export_playlist.h"

#include "core/failure.h"
#include "ui/export/export_naming.h"
#include "ui/export/pending_track_file.h"

#include <QSaveFile>
#include <cmath>

namespace tessaly::ui {

namespace {
// A line break inside a title would end the #EXTINF line early.
QString singleLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}
} // namespace

QString playlistPath(const QString& titleFolder, const QString& projectTitle) {
    return outputFilePath(titleFolder, projectTitle, QStringLiteral("m3u8")).path;
}

QByteArray renderPlaylist(const QList<PlaylistEntry>& entries) {
    QString text = QStringLiteral("#EXTM3U\n");
    for (const PlaylistEntry& entry : entries) {
        const QString title = singleLine(entry.title);
        // Negative durations count as 0 and the rest round to the nearest second (12.5 gives 13).
        // An empty title after flattening falls back to the file name.
        text += QStringLiteral("#EXTINF:%1,%2\n%3\n")
                    .arg(std::llround(std::max(0.0, entry.seconds)))
                    .arg(title.isEmpty() ? entry.fileName : title, entry.fileName);
    }
    return text.toUtf8();
}

void writePlaylist(const QString& path, const QList<PlaylistEntry>& entries) {
    QSaveFile file(path);
    const QByteArray bytes = renderPlaylist(entries);
    // A failed open, a short write or a failed commit all throw. An uncommitted QSaveFile leaves
    // any existing playlist at `path` untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(fileWriteFailure(path, file.errorString()));
}

} // namespace tessaly::ui
