/*
 * Tests the key table that maps each semantic key to the native key of each tag type, and the
 * lookups built on it. One test checks the table's size, its first and last rows and that no
 * semantic name repeats. Parameterised rows check the forward lookup `native_key` across four
 * columns, and parameterised cases check the reverse lookup `semantic_key`. The last tests cover
 * the names of tag types and picture types, the primary tag type of each file type and MIME name
 * normalisation.
 */
#include "backend/src/audio_metadata/key_table.h"

#include <QSet>
#include <gtest/gtest.h>

namespace am = tessaly::backend::audio_metadata;
using am::TagType;

namespace {

TEST(KeyTable, HoldsTheVocabularyOnceEachInOrder) {
    const auto table = am::key_table();
    // Together with the set-size check below, this proves the table has 109 rows and no duplicate
    // semantic name. Adding or removing a row means changing both counts.
    ASSERT_EQ(table.size(), 109u);
    EXPECT_STREQ(table.front().semantic, "AlbumTitle");
    EXPECT_STREQ(table.back().semantic, "AppleId3v2ContentGroup");
    QSet<QString> seen;
    for (const auto& row : table)
        seen.insert(QString::fromLatin1(row.semantic));
    EXPECT_EQ(seen.size(), 109);
}

// A null cell means that tag type has no native key for this semantic key.
struct RowCase {
    const char* semantic;
    const char* id3v2;
    const char* vorbis;
    const char* ape;
    const char* mp4;
};
// Lets gtest print the semantic name for a failing row instead of the struct's raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.semantic;
}

class KeyTableRow : public testing::TestWithParam<RowCase> {};

// Spot rows across the table, including freeform MP4 atoms, the © atoms and
// cells that are empty in some columns.
TEST_P(KeyTableRow, GivesEveryNativeKey) {
    const RowCase& c = GetParam();
    // Turns `nullopt` into the same dash marker that `text` uses for a null cell. A missing key
    // and an expected null then compare equal, and failures print readable strings.
    auto cell = [&](TagType type) {
        const auto key = am::native_key(type, QString::fromLatin1(c.semantic));
        return key ? key->toStdString() : std::string("—");
    };
    auto text = [](const char* s) { return std::string(s ? s : "—"); };
    EXPECT_EQ(cell(TagType::Id3v2), text(c.id3v2));
    EXPECT_EQ(cell(TagType::VorbisComments), text(c.vorbis));
    EXPECT_EQ(cell(TagType::Ape), text(c.ape));
    EXPECT_EQ(cell(TagType::Mp4Ilst), text(c.mp4));
}

// Test names come from the semantic names. This works because every one of them is made of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(
    Spots, KeyTableRow,
    testing::Values(RowCase{"AlbumTitle", "TALB", "ALBUM", "Album", "©alb"},
                    RowCase{"SetSubtitle", "TSST", "DISCSUBTITLE", "DiscSubtitle",
                            "----:com.apple.iTunes:DISCSUBTITLE"},
                    RowCase{"ShowName", nullptr, nullptr, nullptr, "tvsh"},
                    RowCase{"Writer", "TEXT", "AUTHOR", "Writer", nullptr},
                    RowCase{"Year", nullptr, "YEAR", "Year", nullptr},
                    RowCase{"MusicBrainzRecordingId", nullptr, "MUSICBRAINZ_TRACKID",
                            "MUSICBRAINZ_TRACKID", "----:com.apple.iTunes:MusicBrainz Track Id"},
                    RowCase{"ReplayGainTrackPeak", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_TRACK_PEAK",
                            "REPLAYGAIN_TRACK_PEAK", "----:com.apple.iTunes:replaygain_track_peak"},
                    RowCase{"Language", "TLAN", "LANGUAGE", "language",
                            "----:com.apple.iTunes:LANGUAGE"},
                    RowCase{"UnsyncLyrics", "USLT", "UNSYNCEDLYRICS", "UnsyncedLyrics", "©lyr"},
                    RowCase{"AppleXid", nullptr, nullptr, nullptr, "xid "}),
    [](const auto& info) { return std::string(info.param.semantic); });

// A null `semantic` means the lookup must find nothing.
struct LookupCase {
    TagType type;
    const char* native;
    const char* semantic; // nullptr: none
};
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << am::tag_type_name(c.type).toStdString() << " " << c.native;
}

class NativeLookup : public testing::TestWithParam<LookupCase> {};

// Matching ignores ASCII case, so `title`, `TiTlE` and `inam` still resolve. The same native
// string can resolve differently by tag type: `ARRANGER` finds nothing for Id3v2 but resolves for
// Vorbis and APE, and Id3v1 resolves nothing at all.
TEST_P(NativeLookup, FindsTheSemanticKeyIgnoringAsciiCase) {
    const LookupCase& c = GetParam();
    const auto found = am::semantic_key(c.type, QString::fromUtf8(c.native));
    if (c.semantic)
        EXPECT_EQ(found, QString::fromLatin1(c.semantic));
    else
        EXPECT_EQ(found, std::nullopt);
}

// The names use the case index because native keys contain spaces, colons and `©`, which gtest
// does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeLookup,
    testing::Values(LookupCase{TagType::VorbisComments, "title", "TrackTitle"},
                    LookupCase{TagType::VorbisComments, "TiTlE", "TrackTitle"},
                    LookupCase{TagType::Id3v2, "TIT2", "TrackTitle"},
                    LookupCase{TagType::Id3v2, "TXXX", nullptr},
                    LookupCase{TagType::Id3v2, "musicbrainz album id", "MusicBrainzReleaseId"},
                    LookupCase{TagType::Id3v2, "ARRANGER", nullptr},
                    LookupCase{TagType::VorbisComments, "ARRANGER", "Arranger"},
                    LookupCase{TagType::Ape, "arranger", "Arranger"},
                    LookupCase{TagType::Id3v2, "TPUB", "Publisher"},
                    LookupCase{TagType::Id3v1, "TIT2", nullptr},
                    LookupCase{TagType::Id3v1, "TrackTitle", nullptr},
                    LookupCase{TagType::Mp4Ilst, "©ART", "TrackArtist"},
                    LookupCase{TagType::Mp4Ilst, "----:com.apple.iTunes:MusicBrainz Album Id",
                               "MusicBrainzReleaseId"},
                    LookupCase{TagType::RiffInfo, "inam", "TrackTitle"},
                    LookupCase{TagType::RiffInfo, "TIT2", nullptr},
                    LookupCase{TagType::AiffText, "(c) ", "CopyrightMessage"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(KeyTable, WriterAndYearDifferBetweenColumns) {
    EXPECT_EQ(am::native_key(TagType::Id3v2, QStringLiteral("Writer")), QStringLiteral("TEXT"));
    EXPECT_EQ(am::native_key(TagType::VorbisComments, QStringLiteral("Writer")),
              QStringLiteral("AUTHOR"));
    // `Year` has no Id3v2 key in the table, so the lookup returns `nullopt` rather than a fallback
    // frame.
    EXPECT_EQ(am::native_key(TagType::Id3v2, QStringLiteral("Year")), std::nullopt);
    EXPECT_EQ(am::native_key(TagType::RiffInfo, QStringLiteral("EncoderSoftware")),
              QStringLiteral("ISFT"));
    EXPECT_EQ(am::native_key(TagType::Id3v1, QStringLiteral("TrackTitle")), std::nullopt);
}

TEST(KeyTable, NamesTagTypesFileTypesPicturesAndMimeTypes) {
    EXPECT_EQ(am::tag_type_name(TagType::VorbisComments), QStringLiteral("VorbisComments"));
    EXPECT_EQ(am::tag_type_name(TagType::AiffText), QStringLiteral("AiffText"));
    EXPECT_EQ(am::primary_tag_type(am::FileType::Musepack), TagType::Ape);
    EXPECT_EQ(am::primary_tag_type(am::FileType::Wav), TagType::Id3v2);
    EXPECT_EQ(am::primary_tag_type(am::FileType::Mp4), TagType::Mp4Ilst);
    EXPECT_EQ(am::primary_tag_type(am::FileType::OggSpeex), TagType::VorbisComments);
    // Picture types 0 to 20 have names. Any other number gives `Undefined(n)`, as 21 shows.
    EXPECT_EQ(am::picture_type_name(0), QStringLiteral("Other"));
    EXPECT_EQ(am::picture_type_name(3), QStringLiteral("CoverFront"));
    EXPECT_EQ(am::picture_type_name(20), QStringLiteral("PublisherLogo"));
    EXPECT_EQ(am::picture_type_name(21), QStringLiteral("Undefined(21)"));
    // MIME names are matched without regard to case, and `JPG` is normalised to `jpeg`. An unknown
    // type such as `webp` is returned as it stands, and an empty string gives `nullopt`.
    EXPECT_EQ(am::picture_mime_name(QStringLiteral("image/JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(am::picture_mime_name(QStringLiteral("IMAGE/PNG")), QStringLiteral("image/png"));
    EXPECT_EQ(am::picture_mime_name(QStringLiteral("image/webp")), QStringLiteral("image/webp"));
    EXPECT_EQ(am::picture_mime_name(QString()), std::nullopt);
}

} // namespace
