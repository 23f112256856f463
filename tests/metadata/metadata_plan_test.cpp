// The metadata plan of an exported track, built from a source descriptor.
#include "tests/metadata/metadata_fixtures.h"
#include "ui/metadata/metadata_plan.h"
#include "ui/metadata/metadata_source.h"

#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

// Every entry is tagged `Id3v2`, and the fields run in this order: semantic key, original key,
// value, language, description, tag type, tag index. The tag index tells apart entries that come
// from different tags of the same file.
MetadataEntryDescriptor entry(std::optional<QString> semantic, const QString& original,
                              const QString& value, int tagIndex = 0,
                              std::optional<QString> language = {},
                              std::optional<QString> description = {}) {
    return {std::move(semantic),    original,    value,   std::move(language),
            std::move(description), u"Id3v2"_qs, tagIndex};
}

// "key=[v1,v2] lang desc" per plan entry.
std::string describe(const AudioMetadataPlan& plan) {
    QStringList texts;
    for (const MetadataPlanEntry& e : plan.entries) {
        // The `values` are joined with commas, so an entry holding A and B prints as `[A,B]`.
        QString text = e.key + u"=["_qs + e.values.join(u',') + u']';
        if (e.language)
            text += u" lang:"_qs + *e.language;
        if (e.description)
            text += u" desc:"_qs + *e.description;
        texts << text;
    }
    return texts.join(u" | ").toStdString();
}

AudioMetadataDescriptor exampleDescriptor() {
    AudioMetadataDescriptor d;
    // The last entry has no semantic key, so the plan must derive its key from the original key
    // `Narrator`.
    d.entries = {
        entry(u"TrackTitle"_qs, u"TIT2"_qs, u"Chapter One"_qs),
        entry(u"TrackArtist"_qs, u"TPE1"_qs, u"Some Author"_qs),
        entry(u"Comment"_qs, u"COMM"_qs, u"Read by Some Reader"_qs, 0, u"eng"_qs),
        entry(std::nullopt, u"Narrator"_qs, u"Some Reader"_qs, 0, std::nullopt, u"Narrator"_qs)};
    d.pictures = {{0, u"image/jpeg"_qs, u"CoverFront"_qs, std::nullopt, 50000, 0}};
    return d;
}

// The identity gives the title, the album, track 1 and a total of 12. These become the entries
// appended at the end of each plan.
const TrackIdentity kIdentity{u"01 My Book"_qs, u"My Book"_qs, 1, 12};

// The source title "Chapter One" is dropped in favour of the identity's title. The identity
// entries come last. The ID3 family writes the track as `1/12`, while FLAC splits it into
// `TRACKNUMBER` and `TRACKTOTAL`.
TEST(MetadataPlan, BuildsTheExamplePlanForBothFamilies) {
    const AudioMetadataPlan mp3 =
        buildMetadataPlan(exampleDescriptor(), u"/in/a.mp3"_qs, u"mp3"_qs, kIdentity);
    EXPECT_EQ(
        describe(mp3),
        "TPE1=[Some Author] | COMM=[Read by Some Reader] lang:eng | "
        "NARRATOR=[Some Reader] desc:Narrator | TIT2=[01 My Book] | TALB=[My Book] | TRCK=[1/12]");
    EXPECT_EQ(mp3.pictureIndices, QList<int>{0});
    EXPECT_EQ(mp3.sourcePath, u"/in/a.mp3"_qs);

    const AudioMetadataPlan flac =
        buildMetadataPlan(exampleDescriptor(), u"/in/a.mp3"_qs, u"flac"_qs, kIdentity);
    EXPECT_EQ(describe(flac),
              "ARTIST=[Some Author] | COMMENT=[Read by Some Reader] lang:eng | "
              "NARRATOR=[Some Reader] desc:Narrator | TITLE=[01 My Book] | ALBUM=[My Book] | "
              "TRACKNUMBER=[1] | TRACKTOTAL=[12]");
}

// MP4 takes the key table's atoms; keys without one become freeform atoms.
// A one-file book (track number 0) gets no track number.
TEST(MetadataPlan, BuildsTheMp4Family) {
    AudioMetadataDescriptor d = exampleDescriptor();
    d.entries.append(entry(u"Label"_qs, u"TPUB"_qs, u"Hear Press"_qs));
    d.entries.append(entry(u"Genre"_qs, u"TCON"_qs, u"Audiobook"_qs));
    // `Label` becomes a freeform `LABEL` atom, while `Genre` maps to the `©gen` atom.
    const AudioMetadataPlan m4b = buildMetadataPlan(d, u"/in/a.mp3"_qs, u"m4b"_qs, kIdentity);
    EXPECT_EQ(describe(m4b), "\u00a9ART=[Some Author] | \u00a9cmt=[Read by Some Reader] lang:eng | "
                             "----:com.apple.iTunes:NARRATOR=[Some Reader] desc:Narrator | "
                             "----:com.apple.iTunes:LABEL=[Hear Press] | \u00a9gen=[Audiobook] | "
                             "\u00a9nam=[01 My Book] | \u00a9alb=[My Book] | trkn=[1/12]");
    const AudioMetadataPlan book = buildMetadataPlan(
        d, u"/in/a.mp3"_qs, u"m4b"_qs, TrackIdentity{u"My Book"_qs, u"My Book"_qs, 0, 12});
    // With track number 0, the album atom is the last entry and no `trkn` entry is written.
    EXPECT_EQ(book.entries.last().key, u"\u00a9alb"_qs);
}

struct PlanCase {
    const char* name;
    QList<MetadataEntryDescriptor> entries;
    const char* format;
    TrackIdentity identity;
    const char* expected;
};
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}
class MetadataPlanCases : public testing::TestWithParam<PlanCase> {};

TEST_P(MetadataPlanCases, CopiesWhatDescribesTheWork) {
    const PlanCase& c = GetParam();
    // The descriptor has no pictures, so only the entries and the identity shape the plan.
    AudioMetadataDescriptor descriptor;
    descriptor.entries = c.entries;
    EXPECT_EQ(
        describe(buildMetadataPlan(descriptor, u"/s"_qs, QLatin1String(c.format), c.identity)),
        c.expected);
}

// The album is absent, so no album entry is added from the identity.
const TrackIdentity kNoAlbum{u"T"_qs, std::nullopt, 3, 12};

INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataPlanCases,
    testing::Values(
        PlanCase{"first_tag_per_key",
                 {entry(u"TrackArtist"_qs, u"TPE1"_qs, u"ID3 artist"_qs, 0),
                  entry(u"TrackArtist"_qs, u"Artist"_qs, u"APE artist"_qs, 1),
                  entry(u"Composer"_qs, u"Composer"_qs, u"APE only"_qs, 1)},
                 "mp3",
                 kNoAlbum,
                 "TPE1=[ID3 artist] | TCOM=[APE only] | TIT2=[T] | TRCK=[3/12]"},
        PlanCase{"blank_value_does_not_claim_a_key",
                 {entry(u"TrackArtist"_qs, u"TPE1"_qs, u"  "_qs, 0),
                  entry(u"TrackArtist"_qs, u"Artist"_qs, u"APE artist"_qs, 1)},
                 "mp3",
                 kNoAlbum,
                 "TPE1=[APE artist] | TIT2=[T] | TRCK=[3/12]"},
        PlanCase{
            "grouping_by_language_description_and_value",
            {entry(u"Comment"_qs, u"COMM"_qs, u"a"_qs, 0, u"eng"_qs),
             entry(u"Comment"_qs, u"COMM"_qs, u"b"_qs, 0, u"deu"_qs),
             entry(u"Comment"_qs, u"COMM"_qs, u"c"_qs, 0, u"eng"_qs, u"note"_qs),
             entry(u"TrackArtist"_qs, u"TPE1"_qs, u"A"_qs),
             entry(u"TrackArtist"_qs, u"TPE1"_qs, u"A"_qs),
             entry(u"TrackArtist"_qs, u"TPE1"_qs, u"B"_qs)},
            "mp3",
            kNoAlbum,
            "COMM=[a] lang:eng | COMM=[b] lang:deu | COMM=[c] lang:eng desc:note | TPE1=[A,B] | "
            "TIT2=[T] | TRCK=[3/12]"},
        PlanCase{"blank_title_and_dropped_source_title",
                 {entry(u"TrackTitle"_qs, u"TIT2"_qs, u"Source title"_qs)},
                 "flac",
                 TrackIdentity{u"  "_qs, std::nullopt, 3, 12},
                 "TRACKNUMBER=[3] | TRACKTOTAL=[12]"},
        PlanCase{"project_title_replaces_album_and_sort_order",
                 {entry(u"AlbumTitle"_qs, u"TALB"_qs, u"Source album"_qs),
                  entry(u"AlbumTitleSortOrder"_qs, u"TSOA"_qs, u"Album, Source"_qs)},
                 "wav",
                 TrackIdentity{u"T"_qs, u" Project "_qs, 3, 12},
                 "TIT2=[T] | TALB=[Project] | TRCK=[3/12]"},
        PlanCase{"empty_project_title_keeps_the_source_album",
                 {entry(u"AlbumTitle"_qs, u"TALB"_qs, u"Source album"_qs),
                  entry(u"AlbumTitleSortOrder"_qs, u"TSOA"_qs, u"Album, Source"_qs)},
                 "opus",
                 TrackIdentity{u"T"_qs, u"  "_qs, 3, 12},
                 "ALBUM=[Source album] | ALBUMSORT=[Album, Source] | TITLE=[T] | TRACKNUMBER=[3] | "
                 "TRACKTOTAL=[12]"},
        PlanCase{"recording_details_are_dropped_but_chapter001_is_kept",
                 {entry(u"UnsyncLyrics"_qs, u"USLT"_qs, u"la la"_qs),
                  entry(u"ReplayGainTrackGain"_qs, u"REPLAYGAIN_TRACK_GAIN"_qs, u"-3 dB"_qs),
                  entry(u"DiscNumber"_qs, u"TPOS"_qs, u"1"_qs),
                  entry(u"EncoderSoftware"_qs, u"TSSE"_qs, u"Lavf"_qs),
                  entry(u"MusicBrainzTrackId"_qs, u"MusicBrainz Release Track Id"_qs, u"x"_qs),
                  entry(u"Isrc"_qs, u"TSRC"_qs, u"US123"_qs),
                  entry(std::nullopt, u"CHAPTERS"_qs, u"c"_qs),
                  entry(std::nullopt, u"iTunNORM"_qs, u"n"_qs),
                  entry(std::nullopt, u"Acoustid Id"_qs, u"a"_qs),
                  entry(std::nullopt, u"CHAPTER001"_qs, u"00:00:00.000"_qs)},
                 "flac",
                 kNoAlbum,
                 "CHAPTER001=[00:00:00.000] | TITLE=[T] | TRACKNUMBER=[3] | TRACKTOTAL=[12]"},
        PlanCase{"custom_keys",
                 {entry(std::nullopt, u"TXXX:Narrator"_qs, u"n"_qs),
                  entry(std::nullopt, u"Recording-Engineer  Notes"_qs, u"r"_qs),
                  entry(std::nullopt, u"#$%"_qs, u"s"_qs),
                  entry(u"Arranger"_qs, u"ARRANGER"_qs, u"arr"_qs),
                  entry(u"Writer"_qs, u"TEXT"_qs, u"w"_qs)},
                 "flac",
                 kNoAlbum,
                 "NARRATOR=[n] | RECORDING_ENGINEER_NOTES=[r] | CUSTOM_TEXT=[s] | ARRANGER=[arr] | "
                 "WRITER=[w] | "
                 "TITLE=[T] | TRACKNUMBER=[3] | TRACKTOTAL=[12]"},
        PlanCase{"identity_entries_never_merge",
                 {entry(std::nullopt, u"Album"_qs, u"custom"_qs)},
                 "aiff",
                 TrackIdentity{u"T"_qs, u"A"_qs, 3, 12},
                 "ALBUM=[custom] | TIT2=[T] | TALB=[A] | TRCK=[3/12]"}),
    [](const auto& info) { return std::string(info.param.name); });

// In `normalisedKey`, spaces vanish and `ß` upper-cases to `SS`. `customKey` strips `TXXX:` or
// `WXXX:` in any case, along with surrounding spaces. `Ärger` gives `RGER` with no leading
// underscore. With no semantic key, `identityKey` normalises the original key.
TEST(MetadataPlan, DerivesKeys) {
    EXPECT_EQ(normalisedKey(u"MusicBrainz Album Id"_qs), u"MUSICBRAINZALBUMID"_qs);
    EXPECT_EQ(normalisedKey(u"Straße"_qs), u"STRASSE"_qs);
    EXPECT_EQ(customKey(u"txxx:Narrator"_qs), u"NARRATOR"_qs);
    EXPECT_EQ(customKey(u"WXXX: Shop - Link"_qs), u"SHOP_LINK"_qs);
    EXPECT_EQ(customKey(u"Ärger"_qs), u"RGER"_qs);
    EXPECT_EQ(identityKey(entry(std::nullopt, u"my key"_qs, u"v"_qs)), u"MYKEY"_qs);
    EXPECT_EQ(destinationFamily(u"aiff"_qs), DestinationFamily::Id3);
    EXPECT_EQ(destinationFamily(u"opus"_qs), DestinationFamily::Vorbis);
}

TEST(MetadataPlan, ListsEveryPictureOfTheSource) {
    AudioMetadataDescriptor d = exampleDescriptor();
    d.pictures.append({1, u"image/gif"_qs, u"CoverBack"_qs, std::nullopt, 10, 0});
    d.pictures.append({2, u"image/bmp"_qs, u"Other"_qs, std::nullopt, 10, 1});
    // Picture indices follow the source order, for all pictures and whatever their type.
    EXPECT_EQ(buildMetadataPlan(d, u"/s"_qs, u"opus"_qs, kIdentity).pictureIndices,
              (QList<int>{0, 1, 2}));
    // Even an empty descriptor gets the three identity entries: title, album and track.
    EXPECT_EQ(buildMetadataPlan({}, u"/s"_qs, u"mp3"_qs, kIdentity).entries.size(), 3);
}

// A minimal segment type with just the fields that these tests pass to `metadataSourcePath`.
struct Segment {
    QString inputPath;
    double start;
    std::optional<double> end;
};

TEST(MetadataSource, IsTheFirstFileThatContributesAudio) {
    // Segments `a` (length zero) and `b` (negative times) add no audio, so `c` is chosen. In the
    // next call, `a` ends before it starts, and `b` with an open end counts as contributing.
    EXPECT_EQ(
        metadataSourcePath(QList<Segment>{{u"a"_qs, 5, 5}, {u"b"_qs, -2, -1}, {u"c"_qs, 0, 0.5}}),
        u"c"_qs);
    EXPECT_EQ(metadataSourcePath(QList<Segment>{{u"a"_qs, 10, 3}, {u"b"_qs, 4, std::nullopt}}),
              u"b"_qs);
    EXPECT_THROW(metadataSourcePath(QList<Segment>{{u"a"_qs, 3, 3}}), tessaly::Failure);
    // `try`/`catch` is used instead of `EXPECT_THROW` so that the failure's message text can be
    // checked. `FAIL` catches the case where nothing is thrown.
    try {
        metadataSourcePath(QList<Segment>{});
        FAIL();
    } catch (const tessaly::Failure& failure) {
        EXPECT_EQ(failure.message(), u"At least one valid source segment is required."_qs);
    }
}

} // namespace
