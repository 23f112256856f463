// How read_audio_metadata describes the tags of the file types it reads.
#include "backend/src/audio_metadata/vorbis_blocks.h"
#include "tests/metadata/metadata_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <taglib/apetag.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>

using namespace tessaly::test;
namespace am = tessaly::backend::audio_metadata;

namespace {

// "semanticKey/originalKey=value@tagType#tagIndex" per entry, NULs shown as \0.
std::string describe(const QString& path) {
    // An error comes back as text rather than an exception, so a failed read shows up in the
    // EXPECT_EQ message.
    const CommandResult result = readMetadata(path);
    if (result.error)
        return "error: " + result.error->toStdString();
    QStringList texts;
    for (const QJsonValue& v : result.value.toObject().value(u"entries").toArray()) {
        const QJsonObject e = v.toObject();
        // A null semanticKey prints as "-", so "-/TXYZ=…" marks a key the reader has no name for.
        texts << (e.value(u"semanticKey").isNull() ? u"-"_qs : e.value(u"semanticKey").toString()) +
                     u'/' + e.value(u"originalKey").toString() + u'=' +
                     e.value(u"value").toString() + u'@' + e.value(u"tagType").toString() + u'#' +
                     QString::number(e.value(u"tagIndex").toInt());
    }
    return texts.join(u" | ").toStdString();
}

QJsonArray picturesOf(const QString& path) {
    return readMetadata(path).value.toObject().value(u"pictures").toArray();
}

TEST(MetadataReader, KeepsEveryPieceOfSplitValuesAndReportsUnnamedFramesOnce) {
    QTemporaryDir dir;
    const QString mp3 = makeTrack(dir, u"t.mp3"_qs);
    {
        using namespace TagLib;
        MPEG::File file(QFile::encodeName(mp3).constData());
        ID3v2::Tag* tag = file.ID3v2Tag(true);
        // Stored as A, NUL, NUL, B, NUL, NUL: the last NUL ends the list.
        auto* artist = new ID3v2::TextIdentificationFrame("TPE1", String::Latin1);
        artist->setText(StringList(String("A"))
                            .append(String())
                            .append(String("B"))
                            .append(String())
                            .append(String()));
        tag->addFrame(artist);
        // A TXXX with an empty description has neither key and must be listed once, as "-/=".
        tag->addFrame(new ID3v2::UserTextIdentificationFrame(
            String(), StringList(String("no description")), String::Latin1));
        // Barcode gets a semantic key and its original key upper-cased to BARCODE. Like TPE1, it
        // is listed before the entries without a semantic key.
        tag->addFrame(new ID3v2::UserTextIdentificationFrame(
            String("Barcode"), StringList(String("123")), String::Latin1));
        // A frame ID that ID3v2 does not define; it is reported by its ID with no semantic key.
        auto* unknown = new ID3v2::TextIdentificationFrame("TXYZ", String::Latin1);
        unknown->setText(String("own frame"));
        tag->addFrame(unknown);
        // StripOthers removes the other tag kinds from the file, so only ID3v2 entries are
        // described.
        ASSERT_TRUE(file.save(MPEG::File::ID3v2, File::StripOthers, ID3v2::v4));
    }
    EXPECT_EQ(
        describe(mp3),
        "TrackArtist/TPE1=A@Id3v2#0 | TrackArtist/TPE1=@Id3v2#0 | TrackArtist/TPE1=B@Id3v2#0 | "
        "TrackArtist/TPE1=@Id3v2#0 | Barcode/BARCODE=123@Id3v2#0 | "
        "-/=no description@Id3v2#0 | -/TXYZ=own frame@Id3v2#0");
}

TEST(MetadataReader, NumbersTagsInTheirOrderInAnMp3) {
    QTemporaryDir dir;
    const QString mp3 = makeTrack(dir, u"t.mp3"_qs,
                                  {u"-metadata"_qs, u"title=From ID3v2"_qs, u"-write_id3v1"_qs,
                                   u"1"_qs, u"-metadata"_qs, u"artist=Both"_qs});
    {
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        // APE keys keep their case. Artist maps to TrackArtist; Narrator has no semantic key.
        file.APETag(true)->addValue("Artist", TagLib::String("Only APE"));
        file.APETag(true)->addValue("Narrator", TagLib::String("Someone"));
        // StripNone keeps FFmpeg's ID3v2 and ID3v1 tags, so the file holds three tags, numbered 0,
        // 1 and 2 as ID3v2, APE and ID3v1. ID3v1 has fixed fields, so its entries carry semantic
        // names as original keys.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone));
    }
    // FFmpeg ends every ID3v2 text with a terminator: it ends the value and
    // gives no empty value of its own.
    EXPECT_EQ(describe(mp3),
              "TrackTitle/TIT2=From ID3v2@Id3v2#0 | TrackArtist/TPE1=Both@Id3v2#0 | "
              "TrackArtist/Artist=Only APE@Ape#1 | -/Narrator=Someone@Ape#1 | "
              "TrackTitle/TrackTitle=From ID3v2@Id3v1#2 | TrackArtist/TrackArtist=Both@Id3v1#2");
}

TEST(MetadataReader, GivesAnId3TagInFlacTheNextTagIndex) {
    QTemporaryDir dir;
    const QString flac = makeTrack(dir, u"t.flac"_qs, {u"-metadata"_qs, u"title=Comment block"_qs});
    TagLib::ID3v2::Tag id3;
    id3.setTitle("From ID3");
    // A standalone ID3v2 tag rendered to bytes, then written in front of the "fLaC" marker.
    const TagLib::ByteVector rendered = id3.render();
    const QByteArray id3Bytes(rendered.data(), rendered.size());
    writeAll(flac, id3Bytes + readAll(flac));
    // The Vorbis comment block is tag 0, and the prepended ID3 tag gets the next index, 1.
    EXPECT_EQ(describe(flac),
              "TrackTitle/title=Comment block@VorbisComments#0 | TrackTitle/TIT2=From ID3@Id3v2#1");

    // Without the comment block the ID3 tag is the first tag.
    QBuffer buffer;
    buffer.setData(readAll(flac));
    buffer.open(QIODevice::ReadOnly);
    // Parses the metadata blocks so the comment block can be dropped and the start of the audio
    // found.
    const auto layout = am::read_flac_layout(buffer);
    ASSERT_TRUE(layout);
    QList<am::FlacBlock> blocks;
    for (const am::FlacBlock& block : layout->blocks)
        if (block.type != 4)
            blocks.append(block);
    // Rebuilds the file as ID3 tag, FLAC marker, the remaining blocks, then the untouched audio
    // from audioOffset on.
    writeAll(flac, id3Bytes + "fLaC" + *am::render_flac_blocks(blocks) +
                       buffer.data().mid(layout->audioOffset));
    EXPECT_EQ(describe(flac), "TrackTitle/TIT2=From ID3@Id3v2#0");
}

TEST(MetadataReader, ReadsVorbisCommentsInStoredOrderWithTheirPictures) {
    QTemporaryDir dir;
    const QString ogg = makeTrack(dir, u"t.ogg"_qs);
    const QByteArray cover = makeImage(dir, u"png"_qs);
    // Vendor, then fields in an order TagLib would not keep, a repeated name.
    TagLib::FLAC::Picture picture;
    picture.setMimeType("image/png");
    picture.setType(TagLib::FLAC::Picture::FrontCover);
    picture.setData(TagLib::ByteVector(cover.constData(), uint(cover.size())));
    const TagLib::ByteVector block = picture.render();
    // METADATA_BLOCK_PICTURE holds the FLAC picture block in base64, the form Vorbis comments use
    // for cover art.
    const QByteArray encoded = QByteArray(block.data(), block.size()).toBase64();
    // A Vorbis comment header: packet type 3 and "vorbis", the comment block, then framing bit 1.
    const QByteArray packet =
        "\x03vorbis" +
        am::render_comment_block({{u"title"_qs, u"Zeta"_qs},
                                  {u"ARTIST"_qs, u"One"_qs},
                                  {u"METADATA_BLOCK_PICTURE"_qs, QString::fromLatin1(encoded)},
                                  {u"ARTIST"_qs, u"Two"_qs},
                                  {u"Narrator"_qs, u""_qs}}) +
        "\x01";
    {
        TagLib::Ogg::Vorbis::File file(QFile::encodeName(ogg).constData());
        // Packet 1 is the comment header, the stream's second packet.
        file.setPacket(1, TagLib::ByteVector(packet.constData(), uint(packet.size())));
        // Calls the Ogg base-class save directly, skipping Vorbis::File's own save, so the packet
        // set above is what gets written.
        ASSERT_TRUE(file.TagLib::Ogg::File::save());
    }
    // Entries keep stored order, the fields' case, both ARTIST values and the empty Narrator. The
    // picture field is not an entry and is listed under pictures instead.
    EXPECT_EQ(describe(ogg),
              "TrackTitle/title=Zeta@VorbisComments#0 | TrackArtist/ARTIST=One@VorbisComments#0 | "
              "TrackArtist/ARTIST=Two@VorbisComments#0 | -/Narrator=@VorbisComments#0");
    const QJsonArray pictures = picturesOf(ogg);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].toObject().value(u"mimeType").toString(), u"image/png"_qs);
    EXPECT_EQ(pictures[0].toObject().value(u"byteLength").toInt(), cover.size());
}

TEST(MetadataReader, ReadsMp4AtomsRiffInfoAndAiffText) {
    QTemporaryDir dir;
    const QString png = dir.filePath(u"cover.png"_qs);
    writeAll(png, makeImage(dir, u"png"_qs));
    // The PNG is a second input mapped as a video stream marked attached_pic, which becomes the
    // MP4 cover.
    const QString m4a =
        makeTrack(dir, u"t.m4a"_qs,
                  {u"-i"_qs, png, u"-map"_qs, u"0"_qs, u"-map"_qs, u"1"_qs, u"-c:v"_qs, u"copy"_qs,
                   u"-disposition:v"_qs, u"attached_pic"_qs, u"-metadata"_qs, u"title=Mp4 title"_qs,
                   u"-metadata"_qs, u"track=2/9"_qs});
    // trkn "2/9" yields two entries under the same atom name, one per number. ©too is an encoder
    // atom FFmpeg adds on its own.
    EXPECT_EQ(describe(m4a),
              "TrackNumber/trkn=2@Mp4Ilst#0 | TrackTotal/trkn=9@Mp4Ilst#0 | "
              "TrackTitle/©nam=Mp4 title@Mp4Ilst#0 | EncoderSoftware/©too=Lavf59.27.100@Mp4Ilst#0");
    ASSERT_EQ(picturesOf(m4a).size(), 1);
    EXPECT_EQ(picturesOf(m4a)[0].toObject().value(u"mimeType").toString(), u"image/png"_qs);

    const QString wav = makeTrack(dir, u"t.wav"_qs, {u"-metadata"_qs, u"title=Wav title"_qs});
    // RIFF INFO holds the title as INAM.
    EXPECT_EQ(describe(wav), "TrackTitle/INAM=Wav title@RiffInfo#0");

    const QString aiff =
        makeTrack(dir, u"t.aiff"_qs,
                  {u"-metadata"_qs, u"title=Aiff title"_qs, u"-metadata"_qs, u"comment=Note"_qs});
    // AIFF holds the title and comment as NAME and COMM text chunks.
    EXPECT_EQ(describe(aiff),
              "TrackTitle/NAME=Aiff title@AiffText#0 | Comment/COMM=Note@AiffText#0");
}

TEST(MetadataReader, ReadsTheApeTagOfWavPack) {
    QTemporaryDir dir;
    const QString wv =
        makeTrack(dir, u"t.wv"_qs,
                  {u"-metadata"_qs, u"title=Packed"_qs, u"-metadata"_qs, u"Narrator=Someone"_qs});
    // WavPack carries an APE tag, whose keys keep their case; here Narrator comes ahead of Title.
    EXPECT_EQ(describe(wv), "-/Narrator=Someone@Ape#0 | TrackTitle/Title=Packed@Ape#0");
}

TEST(MetadataReader, MergesAnOldStyleDateIntoOneRecordingDate) {
    QTemporaryDir dir;
    const QString mp3 = makeTrack(
        dir, u"t.mp3"_qs, {u"-id3v2_version"_qs, u"3"_qs, u"-metadata"_qs, u"date=2021-06-30"_qs});
    // With -id3v2_version 3 the date goes into ID3v2.3's date frames, and the reader reports it as
    // one TDRC entry.
    EXPECT_EQ(describe(mp3), "RecordingDate/TDRC=2021-06-30@Id3v2#0");
}

} // namespace
