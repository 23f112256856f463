/*
 * Checks the export format catalogue: its order, which formats are visible, labels, file
 * extensions, and which presets are offered for a set of source paths. It also checks how a stored
 * or starting export choice is normalised against the sources, and which choice the first imported
 * file produces. Unknown formats and unsupported file types throw `tessaly::Failure`.
 */
#include "ui/export/formats/export_formats.h"

#include "core/failure.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;

namespace {

TEST(ExportFormatsTest, TableOrderVisibilityAndLabels) {
    QStringList ids;
    for (const ExportFormat& format : exportFormats())
        ids.append(format.id);
    EXPECT_EQ(ids, QStringList({"mp3", "wav", "flac", "aiff", "opus", "m4b"}));
    // "aiff" is in the table but not in the visible list, so the picker shows five of the six
    // formats.
    EXPECT_EQ(visibleExportFormatIds(), QStringList({"mp3", "wav", "flac", "opus", "m4b"}));
    EXPECT_EQ(exportFormatLabel("m4b"), "M4B");
    EXPECT_EQ(fileExtensionOf("m4b"), "m4b");
    EXPECT_TRUE(isBookFormat("m4b"));
    EXPECT_FALSE(isBookFormat("mp3"));
    // AAC is always encoded: M4B sources get no "Same as source".
    EXPECT_EQ(offeredPresets("m4b", {"/a/book.m4b"}), QStringList({"aac_64", "aac_96", "aac_128"}));
    EXPECT_EQ(fileExtensionOf("opus"), "opus");
    EXPECT_EQ(fileExtensionOf("aiff"), "aiff");
    EXPECT_EQ(exportFormatLabel("opus"), "Opus");
    EXPECT_EQ(encodingPresetLabel("keep_source"), "Same as source");
    EXPECT_EQ(encodingPresetLabel("pcm_24"), "24-bit PCM");
    EXPECT_EQ(encodingPresetDescription("opus_96"), "Recommended for most speech exports.");
    // Every preset a format lists has a label in the catalogue.
    for (const ExportFormat& format : exportFormats()) {
        EXPECT_TRUE(format.presets.contains(format.fallbackPreset)) << format.id.toStdString();
        for (const QString& preset : format.presets) {
            ASSERT_NE(findEncodingPreset(preset), nullptr) << preset.toStdString();
            EXPECT_NE(encodingPresetLabel(preset), findEncodingPreset(preset)->labelKey());
            EXPECT_NE(encodingPresetDescription(preset),
                      findEncodingPreset(preset)->descriptionKey());
        }
    }
}

TEST(ExportFormatsTest, UnknownFormatIsAnError) {
    try {
        // `fileExtensionOf` rejects an unknown format with the same message as `encoderArguments`.
        fileExtensionOf("wma");
        FAIL() << "no failure";
    } catch (const tessaly::Failure& failure) {
        EXPECT_EQ(failure.message(), "Unsupported audio export format: wma");
    }
}

// One row of the offer table: the format, the source paths, and the exact preset list expected in
// order.
struct OfferCase {
    const char* name;
    QString format;
    QStringList paths;
    QStringList expected;
};

void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.name;
}

class OfferedPresets : public ::testing::TestWithParam<OfferCase> {};

// "keep_source" is put first only when every path's extension belongs to the format. Case does not
// matter, and Windows paths work. ".aif" and ".aifc" count as AIFF, and so does "y.aifc " with its
// trailing space. An empty list, ".ogg" for Opus, and a dot inside a folder name never match. FLAC
// never offers it.
TEST_P(OfferedPresets, OffersSameAsSourceOnlyWhenEveryFileMatches) {
    EXPECT_EQ(offeredPresets(GetParam().format, GetParam().paths), GetParam().expected);
}

const QStringList mp3All = {"keep_source", "vbr_small", "vbr_standard", "vbr_high",
                            "cbr_64",      "cbr_128",   "cbr_192"};
// `mid(1)` drops the leading "keep_source", leaving only the fixed MP3 presets.
const QStringList mp3Plain = mp3All.mid(1);
const QStringList pcmAll = {"keep_source", "pcm_16", "pcm_24", "float_32"};

const OfferCase offerCases[] = {
    {"mp3_sources_for_mp3", "mp3", {"/a/one.mp3", "C:\\b\\two.MP3"}, mp3All},
    {"mp3_sources_for_wav", "wav", {"/a/one.mp3"}, pcmAll.mid(1)},
    {"one_wav_among_mp3", "mp3", {"/a/one.mp3", "/a/two.wav"}, mp3Plain},
    {"no_files", "mp3", {}, mp3Plain},
    {"flac_never", "flac", {"/a/x.flac"}, {"lossless"}},
    {"aif_in_capitals_matches_aiff", "aiff", {"/a/x.AIF", "/a/y.aifc "}, pcmAll},
    {"aif_does_not_match_wav", "wav", {"/a/x.AIF"}, pcmAll.mid(1)},
    {"ogg_matches_nothing", "opus", {"/a/x.ogg"}, {"opus_48", "opus_64", "opus_96", "opus_128"}},
    {"opus_sources",
     "opus",
     {"/a/x.opus"},
     {"keep_source", "opus_48", "opus_64", "opus_96", "opus_128"}},
    {"dot_in_folder_not_extension", "mp3", {"/a.mp3/file"}, mp3Plain},
    {"aac_sources_have_no_output_of_their_own", "mp3", {"/a/x.m4b", "/a/y.aac"}, mp3Plain},
};

INSTANTIATE_TEST_SUITE_P(Cases, OfferedPresets, ::testing::ValuesIn(offerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A choice is kept when its preset is offered for these paths. Otherwise it becomes the format's
// fallback: MP3 goes to vbr_standard, WAV to pcm_16, Opus to opus_96 and FLAC to lossless. A
// preset from another format, such as "opus_64" for WAV, is also replaced.
TEST(ExportChoiceTest, NormalizeKeepsOfferedChoicesAndFallsBackOtherwise) {
    const QStringList mp3s = {"/a/one.mp3", "/a/two.mp3"};
    const QStringList mixed = {"/a/one.mp3", "/a/two.wav"};
    EXPECT_EQ(normalizeExportChoice({"mp3", "keep_source"}, mp3s),
              ExportChoice({"mp3", "keep_source"}));
    EXPECT_EQ(normalizeExportChoice({"mp3", "keep_source"}, mixed),
              ExportChoice({"mp3", "vbr_standard"}));
    EXPECT_EQ(normalizeExportChoice({"mp3", "cbr_64"}, mixed), ExportChoice({"mp3", "cbr_64"}));
    EXPECT_EQ(normalizeExportChoice({"wav", "opus_64"}, mixed), ExportChoice({"wav", "pcm_16"}));
    EXPECT_EQ(normalizeExportChoice({"opus", "keep_source"}, {}),
              ExportChoice({"opus", "opus_96"}));
    EXPECT_EQ(normalizeExportChoice({"flac", "keep_source"}, {"/a/x.flac"}),
              ExportChoice({"flac", "lossless"}));
}

// "keep_source" is chosen whenever it is offered. Otherwise the format's fallback is chosen.
TEST(ExportChoiceTest, StartingChoicePrefersSameAsSourceWhenOffered) {
    EXPECT_EQ(startingExportChoice("mp3", {"/a/one.mp3"}), ExportChoice({"mp3", "keep_source"}));
    EXPECT_EQ(startingExportChoice("mp3", {"/a/one.wav"}), ExportChoice({"mp3", "vbr_standard"}));
    EXPECT_EQ(startingExportChoice("wav", {}), ExportChoice({"wav", "pcm_16"}));
    EXPECT_EQ(startingExportChoice("flac", {"/a/x.flac"}), ExportChoice({"flac", "lossless"}));
}

// Each imported file type maps to a visible format. AIFF files go to FLAC lossless because AIFF is
// hidden. OGG goes to Opus at 96k, since OGG never matches Opus for "keep_source". AAC-family
// files (m4b, m4a, aac) go to MP3 vbr_standard. Each result must survive `normalizeExportChoice`
// for that same file, and a ".txt" file throws.
TEST(ExportChoiceTest, FirstImportedFileGivesAVisibleChoiceThatNormalisesToItself) {
    struct Case {
        QString path;
        ExportChoice expected;
    } cases[] = {
        {"/a/book.mp3", {"mp3", "keep_source"}},  {"/a/book.wav", {"wav", "keep_source"}},
        {"/a/book.flac", {"flac", "lossless"}},   {"/a/book.opus", {"opus", "keep_source"}},
        {"/a/book.AIFF", {"flac", "lossless"}},   {"/a/book.aifc", {"flac", "lossless"}},
        {"/a/book.ogg", {"opus", "opus_96"}},     {"/a/book.m4b", {"mp3", "vbr_standard"}},
        {"/a/book.M4A", {"mp3", "vbr_standard"}}, {"/a/book.aac", {"mp3", "vbr_standard"}},
    };
    for (const Case& c : cases) {
        const ExportChoice choice = exportChoiceForImportedFile(c.path);
        EXPECT_EQ(choice, c.expected) << c.path.toStdString();
        EXPECT_TRUE(visibleExportFormatIds().contains(choice.format));
        EXPECT_EQ(normalizeExportChoice(choice, {c.path}), choice) << c.path.toStdString();
    }
    EXPECT_THROW(exportChoiceForImportedFile("/a/notes.txt"), tessaly::Failure);
}

} // namespace
