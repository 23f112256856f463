// Writing plans into real tracks of every export format and reading them back
// with Tessaly's reader, TagLib and ffprobe.
#include "tests/metadata/metadata_fixtures.h"
#include "tests/metadata/source_fixtures.h"
#include "ui/metadata/metadata_plan.h"

#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tessaly::test;
using tessaly::ui::AudioMetadataDescriptor;
using tessaly::ui::AudioMetadataPlan;
using tessaly::ui::TrackIdentity;

namespace {

AudioMetadataDescriptor descriptorOf(const QString& path) {
    const CommandResult result = readMetadata(path);
    // EXPECT rather than ASSERT, since fatal assertions need a function returning void and this
    // helper returns the descriptor.
    EXPECT_FALSE(result.error) << result.error.value_or(QString()).toStdString();
    return AudioMetadataDescriptor::fromJson(result.value.toObject());
}

// "key=value" for every entry, in order, with the tag type when asked.
QStringList entryTexts(const AudioMetadataDescriptor& descriptor) {
    QStringList texts;
    for (const auto& entry : descriptor.entries)
        texts << entry.originalKey + u'=' + entry.value;
    return texts;
}

// The entries and pictures checked here are the input the export test's plan is built from.
TEST(MetadataReader, DescribesTheExampleSource) {
    QTemporaryDir dir;
    const QString source = makeExampleSource(dir, QStringLiteral("source.mp3"));
    const AudioMetadataDescriptor descriptor = descriptorOf(source);

    ASSERT_EQ(descriptor.entries.size(), 5);
    using E = tessaly::ui::MetadataEntryDescriptor;
    const QString id3 = QStringLiteral("Id3v2");
    EXPECT_EQ(descriptor.entries[0],
              (E{u"TrackTitle"_qs, u"TIT2"_qs, u"Chapter One"_qs, {}, {}, id3, 0}));
    EXPECT_EQ(descriptor.entries[1],
              (E{u"TrackArtist"_qs, u"TPE1"_qs, u"Anna Alpha"_qs, {}, {}, id3, 0}));
    EXPECT_EQ(descriptor.entries[2],
              (E{u"TrackArtist"_qs, u"TPE1"_qs, u"Bert Beta"_qs, {}, {}, id3, 0}));
    EXPECT_EQ(descriptor.entries[3],
              (E{u"Comment"_qs, u"COMM"_qs, u"Read by Some Reader"_qs, u"eng"_qs, {}, id3, 0}));
    // The TXXX frame has no semantic key and keeps its description, here the same text as its key.
    EXPECT_EQ(descriptor.entries[4],
              (E{std::nullopt, u"Narrator"_qs, u"Some Reader"_qs, {}, u"Narrator"_qs, id3, 0}));

    ASSERT_EQ(descriptor.pictures.size(), 2);
    EXPECT_EQ(descriptor.pictures[0].index, 0);
    EXPECT_EQ(descriptor.pictures[0].mimeType, u"image/jpeg"_qs);
    EXPECT_EQ(descriptor.pictures[0].pictureType, u"CoverFront"_qs);
    EXPECT_EQ(descriptor.pictures[0].description, std::nullopt);
    // The JPEG must be stored byte for byte, so its length matches exampleCover.
    EXPECT_EQ(descriptor.pictures[0].byteLength, exampleCover(dir).size());
    EXPECT_EQ(descriptor.pictures[1].mimeType, u"image/gif"_qs);
    EXPECT_EQ(descriptor.pictures[1].pictureType, u"CoverBack"_qs);
}

struct FormatCase {
    const char* format;
    const char* extension;
    const char* tagType;
    QStringList ffmpegArgs; // how FFmpeg tags the track before the plan is applied
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format;
}

class ExportRoundTrip : public testing::TestWithParam<FormatCase> {};

// The whole path of an export: read the source, build the plan, write it into
// a track that FFmpeg tagged on its own, read the track back.
TEST_P(ExportRoundTrip, LeavesOneTagHoldingExactlyThePlan) {
    const FormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = makeExampleSource(dir, QStringLiteral("source.mp3"));
    QStringList args{QStringLiteral("-metadata"), QStringLiteral("title=FFmpeg title"),
                     QStringLiteral("-metadata"), QStringLiteral("comment=FFmpeg comment")};
    args += c.ffmpegArgs;
    const QString track =
        makeTrack(dir, QStringLiteral("track.") + QLatin1String(c.extension), args);

    // Title, album, and track 3 of 12. The title has non-ASCII letters, which checks the text
    // encoding each format uses.
    const TrackIdentity identity{QStringLiteral("Über Äpfel"), QStringLiteral("My Book"), 3, 12};
    const AudioMetadataPlan plan = tessaly::ui::buildMetadataPlan(
        descriptorOf(source), source, QLatin1String(c.format), identity);
    const CommandResult written = writeMetadata(track, QLatin1String(c.format), plan.toJson());
    ASSERT_FALSE(written.error) << written.error->toStdString();
    // A successful write returns no value.
    EXPECT_TRUE(written.value.isNull());

    const AudioMetadataDescriptor back = descriptorOf(track);
    // Every entry in one tag at index 0. A second tag, such as the MP3 case's ID3v1, must be gone.
    for (const auto& entry : back.entries) {
        EXPECT_EQ(entry.tagType, QLatin1String(c.tagType)) << entry.originalKey.toStdString();
        EXPECT_EQ(entry.tagIndex, 0) << entry.originalKey.toStdString();
    }
    // WAV and AIFF exports carry ID3v2 too, so they share the MP3 expectations.
    const bool id3 = QLatin1String(c.tagType) == u"Id3v2";
    const QStringList expected =
        // ID3v2 reports TXXX frames without a semantic key after the others.
        id3 ? QStringList{u"TPE1=Anna Alpha"_qs,
                          u"TPE1=Bert Beta"_qs,
                          u"COMM=Read by Some Reader"_qs,
                          u"TIT2=Über Äpfel"_qs,
                          u"TALB=My Book"_qs,
                          u"TRCK=3"_qs,
                          u"TRCK=12"_qs,
                          u"NARRATOR=Some Reader"_qs}
            : QStringList{u"ARTIST=Anna Alpha"_qs,
                          u"ARTIST=Bert Beta"_qs,
                          u"COMMENT=Read by Some Reader"_qs,
                          u"NARRATOR=Some Reader"_qs,
                          u"TITLE=Über Äpfel"_qs,
                          u"ALBUM=My Book"_qs,
                          u"TRACKNUMBER=3"_qs,
                          u"TRACKTOTAL=12"_qs};
    EXPECT_EQ(entryTexts(back).join(u" | ").toStdString(), expected.join(u" | ").toStdString());
    // Indexing is guarded by size, so a wrong entry count fails above instead of reading past the
    // list.
    if (id3 && back.entries.size() == 8) {
        EXPECT_EQ(back.entries[2].language, u"eng"_qs);
        EXPECT_EQ(back.entries[7].description, u"NARRATOR"_qs);
    }
    ASSERT_EQ(back.pictures.size(), 1); // the GIF is left out
    EXPECT_EQ(back.pictures[0].mimeType, u"image/jpeg"_qs);
    EXPECT_EQ(back.pictures[0].byteLength, exampleCover(dir).size());

    // An independent reader sees the same.
    const QJsonObject probed = probeTags(track);
    EXPECT_EQ(probed.value(u"title").toString(), u"Über Äpfel"_qs);
    EXPECT_EQ(probed.value(u"album").toString(), u"My Book"_qs);
    EXPECT_TRUE(probed.value(u"artist").toString().startsWith(u"Anna Alpha"));
    // ffprobe reports a separate tracktotal for Vorbis comments, but the combined "3/12" from
    // ID3v2's TRCK.
    if (!id3)
        EXPECT_EQ(probed.value(u"tracktotal").toString(), u"12"_qs);
    else
        EXPECT_EQ(probed.value(u"track").toString(), u"3/12"_qs);

    // Nothing of the old tags and no work files are left.
    const QByteArray bytes = readAll(track);
    // Searched in the raw bytes, so text left in padding or in a leftover tag also fails.
    EXPECT_FALSE(bytes.contains("FFmpeg title"));
    EXPECT_FALSE(bytes.contains("FFmpeg comment"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(u".tessaly-"_qs),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportRoundTrip,
    testing::Values(FormatCase{"mp3", "mp3", "Id3v2", {u"-write_id3v1"_qs, u"1"_qs}},
                    FormatCase{"wav", "wav", "Id3v2", {}}, FormatCase{"aiff", "aiff", "Id3v2", {}},
                    FormatCase{"flac", "flac", "VorbisComments", {}},
                    FormatCase{"opus", "opus", "VorbisComments", {}}),
    [](const auto& info) { return std::string(info.param.format); });

} // namespace
