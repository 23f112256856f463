// Sources tagged by eyeD3 and mutagen (UTF-16 and UTF-8, ID3v2.3 and v2.4,
// terminated values, several values in one frame) exported to MP3, FLAC and
// Opus: every value arrives whole, without a stray U+0000 or byte-order mark,
// as Tessaly and mutagen both read it.
#include "tests/metadata/metadata_fixtures.h"
#include "tests/metadata/other_taggers.h"
#include "ui/metadata/metadata_plan.h"

#include <gtest/gtest.h>

using namespace tessaly::test;
using tessaly::ui::AudioMetadataDescriptor;

namespace {

// One value list as an MP3 track (mutagen's frame key) and a Vorbis track
// (field name) carry it.
struct Expected {
    // Frame key mutagen reports for an MP3 export; vorbis holds the field name for FLAC and Opus
    // exports.
    const char* id3;
    const char* vorbis;
    // Compared as one " | "-joined string, so both the order and the count of values matter.
    QStringList values;
};

struct SourceCase {
    const char* name;
    // Tags the fresh source MP3 in place; it throws if the tool fails.
    std::function<void(const QString&)> tag;
    QList<Expected> expected;
};
// Lets GoogleTest print a failing case by its name instead of its raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

// The first argument selects the ID3 version and the second eyeD3's text encoding. The values mix
// Latin-1 letters with ones outside it, such as Ω.
QStringList eyeD3Args(const char* version, const char* encoding) {
    return {QLatin1String(version),
            u"--encoding"_qs,
            QLatin1String(encoding),
            u"--artist"_qs,
            u"Jördis Ärtist"_qs,
            u"--genre"_qs,
            u"Hörspiel"_qs,
            u"--comment"_qs,
            u"Kommentar über Ωmega"_qs,
            u"--user-text-frame"_qs,
            u"NARRATOR:Sprecherin Jördis"_qs,
            u"--user-url-frame"_qs,
            u"SHOP:https://example.org/hörbuch"_qs};
}

// The SHOP URL frame comes back in an MP3 export as TXXX:SHOP, a user text frame, not a WXXX.
const QList<Expected> eyeD3Expected{{"TPE1", "ARTIST", {u"Jördis Ärtist"_qs}},
                                    {"TCON", "GENRE", {u"Hörspiel"_qs}},
                                    {"COMM", "COMMENT", {u"Kommentar über Ωmega"_qs}},
                                    {"TXXX:NARRATOR", "NARRATOR", {u"Sprecherin Jördis"_qs}},
                                    // eyeD3 writes the URL as Latin-1, as ID3v2 asks.
                                    {"TXXX:SHOP", "SHOP", {u"https://example.org/hörbuch"_qs}}};

// mutagen ends every value with a terminator, in v2.3 too when told not to
// join values with "/".
QString mutagenCode(int encoding, int version) {
    // %1 is the ID3v2 text encoding byte (1 UTF-16 with BOM, 2 UTF-16BE, 3 UTF-8) and %2 the major
    // version.
    return QStringLiteral(
               "e = %1\n"
               "t = ID3()\n"
               "t.add(TPE1(encoding=e, text=['Jördis Ärtist', 'Bêrt Βeta']))\n"
               "t.add(TCON(encoding=e, text=['Hörspiel', 'Ελληνικά']))\n"
               "t.add(COMM(encoding=e, lang='deu', desc='', text=['Über Ωmega', 'Zweite']))\n"
               "t.add(TXXX(encoding=e, desc='NARRATOR', text=['Sprecherin Jördis']))\n"
               "t.add(TXXX(encoding=e, desc='READERS', text=['Ånna', 'Ωlaf']))\n"
               "t.add(WXXX(encoding=e, desc='SHOP', url='https://example.org/x'))\n"
               "t.save(path, v2_version=%2, v23_sep=None)\n")
        .arg(encoding)
        .arg(version);
}

// Four of the six frames carry two values, so every format must keep a whole list rather than its
// first item. The WXXX again arrives as TXXX:SHOP.
const QList<Expected> mutagenExpected{{"TPE1", "ARTIST", {u"Jördis Ärtist"_qs, u"Bêrt Βeta"_qs}},
                                      {"TCON", "GENRE", {u"Hörspiel"_qs, u"Ελληνικά"_qs}},
                                      {"COMM", "COMMENT", {u"Über Ωmega"_qs, u"Zweite"_qs}},
                                      {"TXXX:NARRATOR", "NARRATOR", {u"Sprecherin Jördis"_qs}},
                                      {"TXXX:READERS", "READERS", {u"Ånna"_qs, u"Ωlaf"_qs}},
                                      {"TXXX:SHOP", "SHOP", {u"https://example.org/x"_qs}}};

// Flags a NUL left from a terminator, a byte-order mark kept as text, or U+FFFD from bytes decoded
// in the wrong encoding.
bool isClean(const QString& value) {
    return !value.contains(QChar(0)) && !value.contains(QChar(0xFEFF)) &&
           !value.contains(QChar::ReplacementCharacter);
}

class OtherTaggersRoundTrip : public testing::TestWithParam<SourceCase> {};

TEST_P(OtherTaggersRoundTrip, EveryValueArrivesWholeInEveryFormat) {
    const SourceCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = makeTrack(dir, u"source.mp3"_qs);
    c.tag(source);
    const CommandResult read = readMetadata(source);
    ASSERT_FALSE(read.error) << read.error->toStdString();
    // The source is read once; each format's plan below is built from this same descriptor.
    const auto descriptor = AudioMetadataDescriptor::fromJson(read.value.toObject());

    for (const QString& format : {u"mp3"_qs, u"flac"_qs, u"opus"_qs}) {
        SCOPED_TRACE(format.toStdString());
        const QString track = makeTrack(dir, u"track."_qs + format);
        // Title "Kapitel 1", album "Bücher", track 1 of 2; the other values come from the source
        // descriptor.
        const auto plan = tessaly::ui::buildMetadataPlan(descriptor, source, format,
                                                         {u"Kapitel 1"_qs, u"Bücher"_qs, 1, 2});
        const CommandResult written = writeMetadata(track, format, plan.toJson());
        ASSERT_FALSE(written.error) << written.error->toStdString();

        const CommandResult back = readMetadata(track);
        ASSERT_FALSE(back.error) << back.error->toStdString();
        // Tessaly's own reading of the written track must show no stray characters in any entry,
        // not only in the expected ones.
        for (const auto& entry : AudioMetadataDescriptor::fromJson(back.value.toObject()).entries)
            EXPECT_TRUE(isClean(entry.value))
                << entry.originalKey.toStdString() << " = " << entry.value.toStdString();

        const MutagenView view = readWithMutagen(track);
        // MP3 exports carry ID3v2.3. FLAC and Opus have no ID3 tag, so mutagen reports an empty
        // version.
        EXPECT_EQ(view.id3Version, format == u"mp3" ? u"2.3"_qs : QString());
        for (const Expected& e : c.expected) {
            const QString key = QLatin1String(format == u"mp3" ? e.id3 : e.vorbis);
            EXPECT_EQ(view.values.value(key).join(u" | ").toStdString(),
                      e.values.join(u" | ").toStdString())
                << key.toStdString();
        }
        // Also checks values outside the expected list, such as the title and album from the plan.
        for (auto it = view.values.begin(); it != view.values.end(); ++it)
            for (const QString& value : it.value())
                EXPECT_TRUE(isClean(value)) << it.key().toStdString();
    }
}

// Five sources: two from eyeD3 and three from mutagen, across both ID3 versions and all three
// Unicode encodings. Each case's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Sources, OtherTaggersRoundTrip,
    testing::Values(
        SourceCase{"eyed3_v23_utf16",
                   [](const QString& p) { tagWithEyeD3(p, eyeD3Args("--to-v2.3", "utf16")); },
                   eyeD3Expected},
        SourceCase{"eyed3_v24_utf8",
                   [](const QString& p) { tagWithEyeD3(p, eyeD3Args("--to-v2.4", "utf8")); },
                   eyeD3Expected},
        SourceCase{"mutagen_v23_utf16",
                   [](const QString& p) { tagWithMutagen(p, mutagenCode(1, 3)); }, mutagenExpected},
        SourceCase{"mutagen_v24_utf16be",
                   [](const QString& p) { tagWithMutagen(p, mutagenCode(2, 4)); }, mutagenExpected},
        SourceCase{"mutagen_v24_utf8",
                   [](const QString& p) { tagWithMutagen(p, mutagenCode(3, 4)); },
                   mutagenExpected}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
