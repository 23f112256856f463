#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {

// One accepted input type and the format it maps to.
struct AudioExtension {
    QString extension;
    QString format;
};

// The accepted input types, in the order of the import dialog's filter list.
const QList<AudioExtension>& audioExtensionTable();

// The format of a path by its extension (case and surrounding white space
// ignored), or none when the path is not a supported audio file.
std::optional<QString> audioFormatOfPath(const QString& path);

// Dropped or chosen paths, trimmed; empty ones are skipped. Supported paths
// keep their given order.
struct SplitAudioPaths {
    QStringList supported;
    QStringList unsupported;
};
SplitAudioPaths splitAudioPaths(const QStringList& paths);

// The paths without those whose file name was not valid UTF-8 (it reached
// Tessaly with U+FFFD in place of the odd bytes, so no file has this name);
// each of those gets a warning naming it.
QStringList withoutUnreadableNames(const QStringList& paths);

// The title offered for a first import: the file name without its extension,
// "_" and "." turned into spaces, trimmed ("My_Book.Part.1.mp3" -> "My Book Part 1").
QString importedTitleFromPath(const QString& path);

} // namespace tessaly::ui
