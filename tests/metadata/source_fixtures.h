#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tessaly::test {

// The example source of the metadata tests: an MP3 whose ID3v2.4 tag holds
// TIT2 "Chapter One", TPE1 with the two values "Anna Alpha" and "Bert
// Beta", COMM (eng, no description) "Read by Some Reader", TXXX "Narrator"
// "Some Reader", a front-cover JPEG and, when `withGif`, a GIF back cover.
QString makeExampleSource(const QTemporaryDir& dir, const QString& name, bool withGif = true);

// The JPEG written into the example source.
QByteArray exampleCover(const QTemporaryDir& dir);

} // namespace tessaly::test
