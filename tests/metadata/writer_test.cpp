// What write_audio_metadata puts into a file: ID3v2.3 layout, values that
// 2.3 cannot hold directly, value joining, picture selection, errors.
#include "backend/src/audio_metadata/iff_chunks.h"
#include "tests/metadata/metadata_fixtures.h"
#include "tests/metadata/source_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtEndian>
#include <gtest/gtest.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace tessaly::test;
namespace am = tessaly::backend::audio_metadata;

namespace {

// Builds one plan entry: the frame or field key with its list of values, plus optional language
// and description.
QJsonObject entry(const QString& key, const QStringList& values, const QJsonValue& language = {},
                  const QJsonValue& description = {}) {
    QJsonObject o{{u"key"_qs, key}, {u"values"_qs, QJsonArray::fromStringList(values)}};
    if (!language.isUndefined())
        o.insert(u"language"_qs, language);
    if (!description.isUndefined())
        o.insert(u"description"_qs, description);
    return o;
}

// An empty source path becomes JSON null. pictureIndices select pictures of that source by
// position.
QJsonObject plan(const QJsonArray& entries, const QString& source = {},
                 const QJsonArray& pictures = {}) {
    QJsonObject o{{u"entries"_qs, entries}, {u"pictureIndices"_qs, pictures}};
    o.insert(u"sourcePath"_qs, source.isEmpty() ? QJsonValue() : QJsonValue(source));
    return o;
}

// Flattens readMetadata's descriptor to "originalKey=value" strings. NUL characters become a
// visible "\0", so a value "a", NUL, "b" prints as a\0b in failure messages.
QStringList entryTexts(const QJsonValue& descriptor) {
    QStringList texts;
    for (const QJsonValue& e : descriptor.toObject().value(u"entries").toArray())
        texts << e.toObject().value(u"originalKey").toString() + u'=' +
                     e.toObject().value(u"value").toString().replace(QChar(0), u"\\0"_qs);
    return texts;
}

// Joins with " | ", so an empty list gives "", which is what the tests expect when no entries
// remain.
std::string joined(const QStringList& texts) {
    return texts.join(u" | ").toStdString();
}

// Size of the padding after the last frame of the ID3v2.3 tag at `offset`.
int id3v23Padding(const QByteArray& bytes, qsizetype offset) {
    // Returns -1 unless the bytes at offset start "ID3" with major version 3.
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData() + offset);
    if (bytes.mid(offset, 4) != QByteArray("ID3\x03", 4))
        return -1;
    // The tag size is syncsafe, using 7 bits per byte. For example, bytes 00 00 08 00 give 8 << 7
    // = 1024.
    const int size = (b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
    int at = 10;
    // Each 2.3 frame has a 10-byte header whose size at bytes 4–7 is plain big-endian. Walking
    // stops at a zero byte where a frame ID would start (the padding) or at the end of the tag.
    while (at + 10 <= 10 + size && b[at] != 0)
        at += 10 + int(qFromBigEndian<quint32>(b + at + 4));
    // The bytes left between the last frame and the end of the tag body.
    return 10 + size - at;
}

// The format string goes to writeMetadata and the extension to makeTrack; they differ for AIFF
// ("aif" versus "aiff").
struct LayoutCase {
    const char* format;
    const char* extension;
};
// Lets gtest print just the format name for failing parameters.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.format;
}
class Id3Layout : public testing::TestWithParam<LayoutCase> {};

// FFmpeg's own tags (ID3v1, RIFF INFO, AIFF text chunks) are gone and the new
// tag is ID3v2.3 with 1024 bytes of padding, in an upper-case "ID3 " chunk.
TEST_P(Id3Layout, WritesVersion23WithPaddingInPlaceOfFfmpegsTags) {
    const LayoutCase& c = GetParam();
    QTemporaryDir dir;
    // Asks ffmpeg for a title, a comment and an ID3v1 tag, all holding "Old", so the test can
    // check they disappear.
    const QString track = makeTrack(dir, u"t."_qs + QLatin1String(c.extension),
                                    {u"-metadata"_qs, u"title=Old"_qs, u"-metadata"_qs,
                                     u"comment=Old"_qs, u"-write_id3v1"_qs, u"1"_qs});
    ASSERT_FALSE(
        writeMetadata(track, QLatin1String(c.format), plan({entry(u"TIT2"_qs, {u"New"_qs})}))
            .error);
    const QByteArray bytes = readAll(track);
    // No "Old" anywhere shows every ffmpeg-written tag was removed, not only replaced.
    EXPECT_FALSE(bytes.contains("Old"));
    qsizetype offset = 0;
    // WAV is a little-endian RIFF container and AIFF a big-endian FORM, so chunks are listed in
    // the matching byte order.
    if (QLatin1String(c.format) != u"mp3") {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const auto order =
            QLatin1String(c.format) == u"wav" ? am::IffByteOrder::Little : am::IffByteOrder::Big;
        QStringList ids;
        for (const am::IffChunk& chunk : am::list_iff_chunks(buffer, order))
            ids << QString::fromLatin1(chunk.id);
        EXPECT_TRUE(ids.contains(u"ID3 "_qs)) << joined(ids);
        // The lower-case "id3 " chunk, RIFF INFO lists and AIFF NAME/ANNO text chunks must all be
        // gone.
        EXPECT_FALSE(ids.contains(u"id3 "_qs) || ids.contains(u"LIST"_qs) ||
                     ids.contains(u"NAME"_qs) || ids.contains(u"ANNO"_qs))
            << joined(ids);
        // If no ID3 chunk is found, offset 0 points at "RIFF" or "FORM", so id3v23Padding returns
        // -1 and the padding check fails.
        offset = am::find_id3_chunk(buffer, order).value_or(0);
        // The container size at bytes 4–7 must equal the file size minus its 8-byte header. This
        // proves the writer rewrote it after the chunks changed.
        const quint32 stored = order == am::IffByteOrder::Little
                                   ? qFromLittleEndian<quint32>(bytes.constData() + 4)
                                   : qFromBigEndian<quint32>(bytes.constData() + 4);
        EXPECT_EQ(stored, quint32(bytes.size() - 8));
    } else {
        // An ID3v1 tag is the last 128 bytes, starting with "TAG".
        EXPECT_NE(bytes.mid(bytes.size() - 128, 3), "TAG"); // the ID3v1 tag is cut off
    }
    EXPECT_EQ(id3v23Padding(bytes, offset), 1024);
    // ffprobe must also see the new title through the 2.3 tag.
    EXPECT_EQ(probeTags(track).value(u"title").toString(), u"New"_qs);
}

INSTANTIATE_TEST_SUITE_P(Formats, Id3Layout,
                         testing::Values(LayoutCase{"mp3", "mp3"}, LayoutCase{"wav", "wav"},
                                         LayoutCase{"aif", "aiff"}),
                         [](const auto& info) { return std::string(info.param.format); });

// TagLib's downgrade to 2.3 would drop the release date and the mood, cut the
// dates to years and fold the genres into one reference list.
TEST(Id3Writer, KeepsDatesGenresAndMoodsThat23CannotHoldDirectly) {
    QTemporaryDir dir;
    const QString track = makeTrack(dir, u"t.mp3"_qs);
    // TDRL and TMOO have no 2.3 frame, and TDOR holds only a year in 2.3. The expected readback
    // keeps the full dates and mood as RELEASEDATE, ORIGINALDATE and MOOD user texts, while TDOR
    // shrinks to 1999.
    const QJsonArray entries{entry(u"TDRC"_qs, {u"2019-05-17"_qs}),
                             entry(u"TDRL"_qs, {u"2020-01-02"_qs}),
                             entry(u"TDOR"_qs, {u"1999-03-04"_qs}),
                             entry(u"TCON"_qs, {u"Audiobook"_qs, u"Fantasy"_qs, u"Horror"_qs}),
                             entry(u"TMOO"_qs, {u"Calm"_qs}),
                             entry(u"TSOA"_qs, {u"Book, My"_qs})};
    const CommandResult written = writeMetadata(track, u"mp3"_qs, plan(entries));
    ASSERT_FALSE(written.error) << written.error->toStdString();

    // TagLib renders the genre frame after the others.
    EXPECT_EQ(joined(entryTexts(readMetadata(track).value)),
              "TDRC=2019-05-17 | TDOR=1999 | TSOA=Book, My | TCON=Audiobook | TCON=Fantasy | "
              "TCON=Horror | "
              "RELEASEDATE=2020-01-02 | ORIGINALDATE=1999-03-04 | MOOD=Calm");

    // TagLib's own reading agrees, and so does ffprobe for the date.
    TagLib::MPEG::File file(QFile::encodeName(track).constData());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
    // TagLib sees the three genres as one TCON frame, whose toString joins them with spaces.
    const auto& genres = file.ID3v2Tag()->frameList("TCON");
    ASSERT_EQ(genres.size(), 1u);
    EXPECT_EQ(genres.front()->toString().to8Bit(true), "Audiobook Fantasy Horror");
    // TagLib takes the year from the date frame; ffprobe below reads the full 2019-05-17.
    EXPECT_EQ(file.ID3v2Tag()->year(), 2019u);
    const QJsonObject probed = probeTags(track);
    EXPECT_EQ(probed.value(u"date").toString(), u"2019-05-17"_qs);
    EXPECT_EQ(probed.value(u"mood").toString(), u"Calm"_qs);
}

// Each case is checked twice: id3 is the readback from an MP3, vorbis the readback from a FLAC
// file.
struct ValueCase {
    const char* name;
    QJsonArray entries;
    const char* id3;    // entries read back from an MP3
    const char* vorbis; // entries read back from a FLAC file
};
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}
class PlanValues : public testing::TestWithParam<ValueCase> {};

TEST_P(PlanValues, BecomeItemsAndFields) {
    const ValueCase& c = GetParam();
    QTemporaryDir dir;
    for (const auto& [format, expected] :
         {std::pair{u"mp3"_qs, c.id3}, std::pair{u"flac"_qs, c.vorbis}}) {
        const QString track = makeTrack(dir, u"t."_qs + format);
        const CommandResult written = writeMetadata(track, format, plan(c.entries));
        ASSERT_FALSE(written.error) << written.error->toStdString();
        EXPECT_EQ(joined(entryTexts(readMetadata(track).value)), expected) << format.toStdString();
    }
}

// Worked outcomes. A key with no values, or a single empty value, writes nothing, but two empty
// TPE1 values survive in ID3 and vanish in FLAC. In ID3, "7/12" reads back as two TRCK values and
// "2019-05" as TDRC year plus DATE, while genres 12 and RX become references "(12)" and "(RX)". A
// repeated key without a semantic key keeps only the last value in ID3 but both in FLAC.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanValues,
    testing::Values(
        ValueCase{"two_values",
                  {entry(u"TPE1"_qs, {u"a"_qs, u"b"_qs})},
                  "TPE1=a | TPE1=b",
                  "TPE1=a | TPE1=b"},
        ValueCase{"empty_values",
                  {entry(u"TIT2"_qs, {}), entry(u"TIT3"_qs, {u""_qs}),
                   entry(u"TPE1"_qs, {u""_qs, u""_qs})},
                  "TPE1= | TPE1=",
                  ""},
        ValueCase{"track_number_and_total",
                  {entry(u"trck"_qs, {u"7/12"_qs})},
                  "TRCK=7 | TRCK=12",
                  "trck=7/12"},
        ValueCase{"multi_value_txxx_reported_once",
                  {entry(u"ARTISTS"_qs, {u"a"_qs, u"b"_qs})},
                  "ARTISTS=a | ARTISTS=b",
                  "ARTISTS=a | ARTISTS=b"},
        ValueCase{"date_that_23_cannot_hold",
                  {entry(u"TDRC"_qs, {u"2019-05"_qs})},
                  "TDRC=2019 | DATE=2019-05",
                  "TDRC=2019-05"},
        ValueCase{"genre_numbers_as_references",
                  {entry(u"TCON"_qs, {u"12"_qs, u"Fantasy"_qs, u"RX"_qs})},
                  "TCON=(12) | TCON=Fantasy | TCON=(RX)",
                  "TCON=12 | TCON=Fantasy | TCON=RX"},
        ValueCase{"plain_track_number", {entry(u"TRCK"_qs, {u"7"_qs})}, "TRCK=7", "TRCK=7"},
        ValueCase{"key_without_semantic_key",
                  {entry(u"NARRATOR"_qs, {u"first"_qs}), entry(u"NARRATOR"_qs, {u"last"_qs})},
                  "NARRATOR=last",
                  "NARRATOR=first | NARRATOR=last"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureSelection, KeepsRealPngAndJpegPicturesInPlanOrder) {
    QTemporaryDir dir;
    // The example source holds index 0, a JPEG front cover, and index 1, a GIF back cover.
    const QString source = makeExampleSource(dir, u"source.mp3"_qs); // 0: JPEG, 1: GIF
    {
        // 2: a PNG labelled as JPEG, 3: a real PNG.
        TagLib::MPEG::File file(QFile::encodeName(source).constData());
        auto add = [&](const QByteArray& data, const char* mime) {
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setMimeType(mime);
            frame->setType(TagLib::ID3v2::AttachedPictureFrame::Other);
            frame->setPicture(TagLib::ByteVector(data.constData(), uint(data.size())));
            file.ID3v2Tag()->addFrame(frame);
        };
        add(makeImage(dir, u"png"_qs), "image/jpeg");
        add(makeImage(dir, u"png"_qs, 8, 6), "image/png");
        // StripNone keeps the source's existing ID3v2 frames, so indices 0 and 1 stay valid and
        // the new frames become 2 and 3.
        ASSERT_TRUE(
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4));
    }
    for (const QString& format : {u"mp3"_qs, u"flac"_qs}) {
        const QString track = makeTrack(dir, u"t."_qs + format);
        // Index 9 matches no picture and the GIF is neither PNG nor JPEG, so neither appears. The
        // expected three MIME types begin with the real PNG from index 3, since plan order is
        // kept.
        const CommandResult written =
            writeMetadata(track, format, plan({}, source, QJsonArray{9, 3, 1, 2, 0, 0}));
        ASSERT_FALSE(written.error) << written.error->toStdString();
        QStringList mimes;
        for (const QJsonValue& p :
             readMetadata(track).value.toObject().value(u"pictures").toArray())
            mimes << p.toObject().value(u"mimeType").toString();
        EXPECT_EQ(joined(mimes), "image/png | image/jpeg | image/jpeg") << format.toStdString();
    }
    // FLAC picture blocks carry the picture's size and colour depth.
    TagLib::FLAC::File flac(QFile::encodeName(dir.filePath(u"t.flac"_qs)).constData());
    ASSERT_EQ(flac.pictureList().size(), 3u);
    // The first block is the 8×6 PNG (plan index 3).
    EXPECT_EQ(flac.pictureList()[0]->width(), 8);
    EXPECT_EQ(flac.pictureList()[0]->height(), 6);
    // 20×10 at 24 bits is the size of exampleCover's JPEG.
    EXPECT_EQ(flac.pictureList()[1]->width(), 20);
    EXPECT_EQ(flac.pictureList()[1]->height(), 10);
    EXPECT_EQ(flac.pictureList()[1]->colorDepth(), 24);
}

TEST(Id3Writer, AnEmptyPlanLeavesNoTagAndAReadableFile) {
    QTemporaryDir dir;
    for (const QString& format : {u"mp3"_qs, u"wav"_qs, u"flac"_qs, u"opus"_qs}) {
        // ffmpeg writes title=Old. An empty plan must remove it and still leave a file
        // readMetadata can parse in each of the four formats.
        const QString track = makeTrack(dir, u"t."_qs + format, {u"-metadata"_qs, u"title=Old"_qs});
        ASSERT_FALSE(writeMetadata(track, format, plan({})).error) << format.toStdString();
        const CommandResult back = readMetadata(track);
        ASSERT_FALSE(back.error) << format.toStdString();
        // No entries at all may be read back, not even ones the writer adds by itself.
        EXPECT_EQ(joined(entryTexts(back.value)), "") << format.toStdString();
        EXPECT_FALSE(readAll(track).contains("Old")) << format.toStdString();
    }
}

} // namespace

namespace {

// Every tag other than the destination's own type is removed; chunks that
// are not tags stay byte for byte.
TEST(TagStripping, RemovesApeId3AndInfoButKeepsOtherChunks) {
    QTemporaryDir dir;
    const QJsonObject titleOnly = plan({entry(u"TIT2"_qs, {u"New"_qs})});

    // ffmpeg writes ID3v2 and ID3v1 tags with the artist, and an APE tag is then added beside
    // them.
    const QString mp3 = makeTrack(dir, u"t.mp3"_qs,
                                  {u"-write_id3v1"_qs, u"1"_qs, u"-metadata"_qs, u"artist=Old"_qs});
    {
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        file.APETag(true)->addValue("Artist", TagLib::String("Old APE"));
        // Saving only the APE tag with StripNone keeps ffmpeg's ID3 tags, so three tag types
        // coexist before the write.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::APE, TagLib::File::StripNone));
    }
    ASSERT_FALSE(writeMetadata(mp3, u"mp3"_qs, titleOnly).error);
    EXPECT_EQ(joined(entryTexts(readMetadata(mp3).value)), "TIT2=New");
    // APETAGEX is the marker of an APE tag, so its absence shows the APE tag was removed.
    EXPECT_FALSE(readAll(mp3).contains("APETAGEX"));

    const QString flac = makeTrack(dir, u"t.flac"_qs, {u"-metadata"_qs, u"artist=Old"_qs});
    // An ID3v2 tag is rendered and placed before the FLAC data, so the file no longer starts with
    // "fLaC".
    TagLib::ID3v2::Tag id3;
    id3.setArtist("Old ID3");
    const TagLib::ByteVector rendered = id3.render();
    writeAll(flac, QByteArray(rendered.data(), rendered.size()) + readAll(flac));
    ASSERT_FALSE(writeMetadata(flac, u"flac"_qs, plan({entry(u"TITLE"_qs, {u"New"_qs})})).error);
    EXPECT_EQ(joined(entryTexts(readMetadata(flac).value)), "TITLE=New");
    // Starting with "fLaC" again shows the prepended ID3 tag was removed.
    EXPECT_TRUE(readAll(flac).startsWith("fLaC"));

    const QString wav = makeTrack(dir, u"t.wav"_qs, {u"-metadata"_qs, u"artist=Old"_qs});
    QByteArray bytes = readAll(wav);
    // 15 content bytes: "adtl", then "note", then its 4-byte size, then 3 data bytes. One pad byte
    // brings the chunk to 8 + 15 + 1 = 24 bytes, testing that the odd-size padding is kept.
    const QByteArray adtl("LIST\x0f\0\0\0adtlnote\x03\0\0\0ab\0\0", 24); // odd size, padded
    bytes += adtl;
    // Rewrites the RIFF size so the appended chunk is inside the container.
    qToLittleEndian<quint32>(quint32(bytes.size() - 8), bytes.data() + 4);
    writeAll(wav, bytes);
    ASSERT_FALSE(writeMetadata(wav, u"wav"_qs, titleOnly).error);
    EXPECT_EQ(joined(entryTexts(readMetadata(wav).value)), "TIT2=New");
    // The adtl chunk must survive byte for byte while the INFO list carrying "Old" goes.
    EXPECT_TRUE(readAll(wav).contains(adtl));
    EXPECT_FALSE(readAll(wav).contains("INFO"));
}

} // namespace

namespace {

TEST(PictureSelection, AnIconReplacesAnEarlierIconOfItsType) {
    QTemporaryDir dir;
    const QString source = makeTrack(dir, u"source.mp3"_qs);
    {
        TagLib::MPEG::File file(QFile::encodeName(source).constData());
        // Each picture is a square PNG, so its width alone tells the pictures apart by size.
        auto add = [&](int width, TagLib::ID3v2::AttachedPictureFrame::Type type) {
            const QByteArray data = makeImage(dir, u"png"_qs, width, width);
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setMimeType("image/png");
            frame->setType(type);
            frame->setPicture(TagLib::ByteVector(data.constData(), uint(data.size())));
            file.ID3v2Tag(true)->addFrame(frame);
        };
        // The source holds a 16-pixel icon, then a 32-pixel front cover, then a 20-pixel icon.
        add(16, TagLib::ID3v2::AttachedPictureFrame::FileIcon);
        add(32, TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        add(20, TagLib::ID3v2::AttachedPictureFrame::FileIcon);
        ASSERT_TRUE(
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
    }
    for (const QString& format : {u"mp3"_qs, u"flac"_qs}) {
        const QString track = makeTrack(dir, u"t."_qs + format);
        // All three source pictures are requested in order.
        ASSERT_FALSE(writeMetadata(track, format, plan({}, source, QJsonArray{0, 1, 2})).error);
        QStringList kept;
        for (const QJsonValue& p :
             readMetadata(track).value.toObject().value(u"pictures").toArray())
            kept << p.toObject().value(u"pictureType").toString() + u':' +
                        QString::number(p.toObject().value(u"byteLength").toInt());
        // A 20-pixel PNG is made again so its byte length can be compared with the kept icon's.
        const QByteArray icon = makeImage(dir, u"png"_qs, 20, 20);
        // Two pictures must remain: the later 20-pixel icon replaces the earlier one, and the
        // cover stays.
        ASSERT_EQ(kept.size(), 2) << joined(kept);
        EXPECT_TRUE(kept.contains(u"Icon:"_qs + QString::number(icon.size()))) << joined(kept);
        EXPECT_TRUE(kept.join(u',').contains(u"CoverFront:")) << joined(kept);
    }
}

} // namespace
