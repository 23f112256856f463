#pragma once

#include "tests/support/fixtures.h"

#include <QList>
#include <QMap>
#include <QString>

namespace tessaly::test {

// A chapter mark of a generated audiobook, in seconds; an empty title writes
// a mark without a name.
struct FixtureChapter {
    double start;
    double end;
    QString title;
};

// What an M4B audiobook fixture holds besides its audio.
struct AudiobookContent {
    QList<FixtureChapter> chapters;
    QMap<QString, QString> tags; // FFmpeg metadata keys: title, artist, album, genre, ...
    bool cover = true;           // a 64×64 PNG as attached picture
};

// Writes an AAC-in-MP4 audiobook (.m4b or .m4a by the path's extension) of
// the tones and pauses, with the chapter marks, tags and cover, made with
// the system's FFmpeg through its ffmetadata format. Throws on failure.
void makeAudiobookFixture(const QString& path, const QList<FixturePiece>& pieces,
                          const AudiobookContent& content);

// 24 s in three chapters of 8 s ("Opening", "Der Weg: Teil 2", "Finale"),
// each 7 s of tone and 1 s of pause; tags title "The Book", artist
// "Jane Author", album "The Book", genre "Audiobook"; with a cover.
QList<FixturePiece> threeChapterBookPieces();
AudiobookContent threeChapterBookContent();

} // namespace tessaly::test
