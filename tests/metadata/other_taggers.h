#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Files tagged by eyeD3 and mutagen, and mutagen's reading of a file: what
// programs other than TagLib and Tessaly write and see.
namespace tessaly::test {

// Runs eyeD3 with `args` followed by `path`; throws with its output on failure.
void tagWithEyeD3(const QString& path, const QStringList& args);

// Runs Python `code` with mutagen's ID3 names imported and the file's path in
// `path`; throws with Python's output on failure.
void tagWithMutagen(const QString& path, const QString& code);

// The text values mutagen reads from a file, in stored order. ID3 frames are
// keyed "TPE1", "TXXX:description", "WXXX:description", "COMM", "USLT";
// Vorbis fields by their upper-cased names.
struct MutagenView {
    QString id3Version; // "2.3", "2.4"; empty without an ID3 tag
    QMap<QString, QStringList> values;
};
MutagenView readWithMutagen(const QString& path);

} // namespace tessaly::test
