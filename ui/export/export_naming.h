#pragma once

#include <QString>

namespace tessaly::ui {

// The longest file or folder name, in bytes of its UTF-8 form (Linux counts
// bytes, so a name of 134 "ä" is already too long).
inline constexpr int kNameLengthLimit = 255;

// Turns a title into a name that is safe as a file or folder name on every
// platform: no separators, dots, forbidden or control characters, collapsed
// white space, no reserved device names, never empty, at most `limit` bytes
// as UTF-8 (the middle is dropped when it is longer, never inside a character).
QString sanitizeName(const QString& text, int limit = kNameLengthLimit);

struct OutputFile {
    QString fileName;
    QString path;
};

// "<title folder>/<sanitised track title>.<extension>"; the whole file name
// stays within the name length limit.
OutputFile outputFilePath(const QString& titleFolder, const QString& trackTitle,
                          const QString& extension);

// The last non-empty component of a path, split at slashes and backslashes.
QString lastPathComponent(const QString& path);

// The directory part of a path (everything before the last separator).
QString directoryOf(const QString& path);

QString joinPath(const QString& folder, const QString& name);

} // namespace tessaly::ui
