/*
 * Checks the text helpers behind the audio list. formatDurationText turns seconds into text,
 * audioRowTexts builds a row's label, subtitle, tooltip and failed flag from an AudioFileEntry,
 * and totalDurationText sums several entries. analysedEntry supplies a fully analysed entry that
 * each test changes one field at a time.
 */
#include "ui/views/panels/panel_texts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tessaly::ui;

namespace {

struct DurationCase {
    // nullopt stands for an unknown duration, which yields empty text.
    std::optional<double> seconds;
    const char* text;
};
// Prints cases as seconds -> "text" in gtest failure output.
void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << (c.seconds ? std::to_string(*c.seconds) : std::string("none")) << " -> \"" << c.text
        << '"';
}

class DurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationText, ShowsTheNonZeroPartsOfTheWholeSeconds) {
    EXPECT_EQ(formatDurationText(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

// Worked examples: 3725.9 drops its fraction to 3725 = 3600 + 120 + 5, giving "1h 2m 5s", and 7205
// omits the zero minutes, giving "2h 5s". Values under one second and negative values give "0s",
// while nullopt and NaN give "".
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationText,
    ::testing::Values(DurationCase{3725.9, "1h 2m 5s"}, DurationCase{3600, "1h"},
                      DurationCase{59.99, "59s"}, DurationCase{0.4, "0s"}, DurationCase{-12, "0s"},
                      DurationCase{3660, "1h 1m"}, DurationCase{7205, "2h 5s"},
                      DurationCase{std::nullopt, ""},
                      DurationCase{std::numeric_limits<double>::quiet_NaN(), ""}));

AudioFileEntry analysedEntry() {
    AudioFileEntry entry;
    entry.id = QStringLiteral("audio-import-1");
    // The label is the text after the backslash, so a backslash counts as a path separator here
    // too.
    entry.path = QStringLiteral("/books/part\\Chapter 01.mp3");
    entry.duration = 3725.2;
    entry.meanVolume = -23.44;
    entry.maxVolume = -1.06;
    // Two silence intervals give "2 silences".
    entry.silenceIntervals = {{1, 2, 1}, {5, 6, 1}};
    entry.codecName = QStringLiteral("aac");
    entry.sampleRateHz = 44100;
    entry.channelLayoutLabel = QStringLiteral("stereo");
    return entry;
}

TEST(AudioRowTexts, AnalysedFileShowsDurationSilencesAndVolumesWithStreamTooltip) {
    // Volumes show one decimal: -23.44 becomes -23.4 and -1.06 becomes -1.1. The tooltip joins
    // codec, rate and channel layout.
    const AudioRowTexts texts = audioRowTexts(analysedEntry(), false);
    EXPECT_EQ(texts.label, QStringLiteral("Chapter 01.mp3"));
    EXPECT_EQ(texts.subtitle,
              QStringLiteral("1h 2m 5s • 2 silences • mean -23.4 dB • max -1.1 dB"));
    EXPECT_EQ(texts.tooltip, QStringLiteral("aac, 44100 Hz, stereo"));
    EXPECT_FALSE(texts.failed);
}

TEST(AudioRowTexts, PartsThatAreUnknownOrPendingAreLeftOut) {
    AudioFileEntry entry = analysedEntry();
    // A running silence job hides the count; unknown volumes are left out.
    entry.meanVolume.reset();
    entry.maxVolume.reset();
    // The true argument marks a running silence job, which hides the silence count.
    EXPECT_EQ(audioRowTexts(entry, true).subtitle, QStringLiteral("1h 2m 5s"));

    entry.silenceIntervals = {{1, 2, 1}};
    // One interval uses the singular, and none gives "no silences detected".
    EXPECT_EQ(audioRowTexts(entry, false).subtitle, QStringLiteral("1h 2m 5s • 1 silence"));
    entry.silenceIntervals.clear();
    EXPECT_EQ(audioRowTexts(entry, false).subtitle,
              QStringLiteral("1h 2m 5s • no silences detected"));

    // A failed silence analysis shows no count either, but the row is failed.
    entry.analysisFailureKinds = {QStringLiteral("silence")};
    const AudioRowTexts failed = audioRowTexts(entry, false);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.subtitle, QStringLiteral("Analysis failed"));

    AudioFileEntry bare;
    bare.path = QStringLiteral("x.wav");
    bare.bitDepth = 24;
    // With no duration, the subtitle starts directly with the silence text; bit depth alone fills
    // the tooltip.
    EXPECT_EQ(audioRowTexts(bare, false).subtitle, QStringLiteral("no silences detected"));
    EXPECT_EQ(audioRowTexts(bare, false).tooltip, QStringLiteral("24-bit"));
    bare.bitDepth.reset();
    EXPECT_TRUE(audioRowTexts(bare, false).tooltip.isEmpty());
}

TEST(AudioRowTexts, ChapterCountFollowsTheDuration) {
    AudioFileEntry entry = analysedEntry();
    // The chapter count follows the duration and comes before the silence count, which the running
    // job hides in the first check.
    entry.chapters = {{0, 10, QStringLiteral("One")}};
    EXPECT_EQ(audioRowTexts(entry, true).subtitle,
              QStringLiteral("1h 2m 5s • 1 chapter • mean -23.4 dB • max -1.1 dB"));
    entry.chapters.append({10, 20, QString()});
    EXPECT_EQ(audioRowTexts(entry, false).subtitle,
              QStringLiteral("1h 2m 5s • 2 chapters • 2 silences • mean -23.4 dB • max -1.1 dB"));
}

TEST(TotalDuration, EmptyWhenAnyDurationIsUnknownOrTheSumIsZero) {
    AudioFileEntry a = analysedEntry();
    AudioFileEntry b = analysedEntry();
    b.duration = 60;
    // 3725.2 + 60 = 3785.2 seconds, which is 1h 3m 5s.
    EXPECT_EQ(totalDurationText({a, b}), QStringLiteral("1h 3m 5s"));
    b.duration.reset();
    EXPECT_EQ(totalDurationText({a, b}), QString());
    // A zero sum and an empty list both give empty text, just like an unknown duration.
    a.duration = 0;
    EXPECT_EQ(totalDurationText({a}), QString());
    EXPECT_EQ(totalDurationText({}), QString());
}

} // namespace
