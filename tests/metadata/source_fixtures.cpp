/*
 * Builds the tagged MP3 that the metadata tests read from. makeTrack writes an audio file into the
 * temporary directory, and TagLib opens it and adds title, artist, comment, user-text and picture
 * frames to its ID3v2 tag. Saving then writes that tag as version 2.4 and strips the other tag
 * types. exampleCover returns the JPEG placed as the front cover, which tests can compare with
 * what they read back.
 */
#include "tests/metadata/source_fixtures.h"

#include "tests/metadata/metadata_fixtures.h"

#include <QFile>
#include <stdexcept>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace tessaly::test {

QByteArray exampleCover(const QTemporaryDir& dir) {
    // Sized 20 by 10 pixels; the picture-selection test later checks these dimensions in the FLAC
    // picture block.
    return makeImage(dir, QStringLiteral("jpg"), 20, 10);
}

QString makeExampleSource(const QTemporaryDir& dir, const QString& name, bool withGif) {
    const QString path = makeTrack(dir, name);
    using namespace TagLib;
    MPEG::File file(QFile::encodeName(path).constData());
    ID3v2::Tag* tag = file.ID3v2Tag(true);
    auto* title = new ID3v2::TextIdentificationFrame("TIT2", String::UTF8);
    title->setText(String("Chapter One"));
    tag->addFrame(title);
    auto* artist = new ID3v2::TextIdentificationFrame("TPE1", String::UTF8);
    // A StringList gives TPE1 two separate values rather than one joined string, which the tests
    // read back as two artists.
    artist->setText(StringList(String("Anna Alpha")).append(String("Bert Beta")));
    tag->addFrame(artist);
    auto* comment = new ID3v2::CommentsFrame(String::UTF8);
    comment->setLanguage("eng");
    comment->setText(String("Read by Some Reader"));
    tag->addFrame(comment);
    tag->addFrame(new ID3v2::UserTextIdentificationFrame(
        String("Narrator"), StringList(String("Some Reader")), String::UTF8));
    // The tag takes ownership of each frame passed to addFrame, so the new frames are never
    // deleted here.
    auto addPicture = [&](const QByteArray& data, const char* mime,
                          ID3v2::AttachedPictureFrame::Type type) {
        auto* picture = new ID3v2::AttachedPictureFrame;
        picture->setMimeType(mime);
        picture->setType(type);
        picture->setPicture(ByteVector(data.constData(), uint(data.size())));
        tag->addFrame(picture);
    };
    addPicture(exampleCover(dir), "image/jpeg", ID3v2::AttachedPictureFrame::FrontCover);
    // The GIF is optional so tests can build a source with only the JPEG; the GIF is stored as the
    // back cover.
    if (withGif)
        addPicture(makeImage(dir, QStringLiteral("gif")), "image/gif",
                   ID3v2::AttachedPictureFrame::BackCover);
    // StripOthers drops any ID3v1 or APE tag the file had. Throwing on failure keeps a test from
    // running against an untagged source.
    if (!file.save(MPEG::File::ID3v2, File::StripOthers, ID3v2::v4))
        throw std::runtime_error("could not tag the example source");
    return path;
}

} // namespace tessaly::test
