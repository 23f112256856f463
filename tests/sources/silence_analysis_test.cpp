/*
 * Runs the silence and volume analyses on audio that FFmpeg generates from known layouts of tone
 * and pause, and checks the pauses, edge silences, volumes and MP3 encoding they report. Each test
 * builds a bridge to the real backend commands and an FfmpegRunner on it. It then drives the task
 * returned by analyzeSilence, analyzeVolume or a run…Step function to completion with runTask. The
 * step tests pass an EntryUpdater that applies each change to a local AudioFileEntry, along with a
 * cancel predicate, so they can check what a step stores, logs or discards.
 */
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/silence_analysis.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {
namespace {

using test::FixturePiece;
using test::runTask;

// Pauses at 2-3 s and 5-6.5 s; leading 0.3 s and trailing 0.8 s of silence.
const QList<FixturePiece> kBook{{FixturePiece::Silence, 0.3}, {FixturePiece::Tone, 1.7},
                                {FixturePiece::Silence, 1.0}, {FixturePiece::Tone, 2.0},
                                {FixturePiece::Silence, 1.5}, {FixturePiece::Tone, 1.0},
                                {FixturePiece::Silence, 0.8}};

// One encoding of kBook. name labels the test instance, file is appended to "book-" to form the
// fixture name, and encoderArgs go to the fixture encoder. tolerance bounds the error in seconds
// for each start, end and edge duration.
struct SilenceCase {
    const char* name;
    QString file;
    QStringList encoderArgs;
    double tolerance; // lossy codecs smear the edges of a pause
};

// gtest calls this to print a parameter in failure messages, so only the case name is shown
// instead of gtest's default byte dump of the struct.
void PrintTo(const SilenceCase& c, std::ostream* os) {
    *os << c.name;
}

// Empty fixture that lets TEST_P read a SilenceCase through GetParam().
class SilenceFormats : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceFormats, FindsThePausesAndEdgesThatWereGenerated) {
    const SilenceCase& c = GetParam();
    // Each case has its own fixture name, so the shared folder keeps one encoded file per format
    // across the test binary.
    const QString path = test::fixturePath("book-" + c.file, kBook, c.encoderArgs);
    auto bridge = test::makeBackendBridge();
    // bridge is declared first, so it is destroyed after the runner that was built on it.
    FfmpegRunner runner(*bridge);

    const SilenceDetectionResult result =
        runTask(analyzeSilence(runner, path, DetectionConfig{}, {}, std::nullopt));
    // The leading and trailing silences are at least the minimum, so the full
    // pass reports them as well; the inner pauses sit at known times.
    QList<SilenceInterval> inner;
    // kBook's tones end at 2.0, 5.0 and 7.5 s, and the file ends at 8.3 s. The leading 0–0.3 s
    // pause fails start > 1.0, and the trailing 7.5–8.3 s pause fails end < 7.5, so only the two
    // inner pauses stay.
    for (const auto& interval : result.intervals) {
        if (interval.start > 1.0 && interval.end < 7.5)
            inner << interval;
    }
    // c.name says which format failed, because the indexing below needs exactly two intervals.
    ASSERT_EQ(inner.size(), 2) << c.name;
    EXPECT_NEAR(inner[0].start, 2.0, c.tolerance);
    EXPECT_NEAR(inner[0].end, 3.0, c.tolerance);
    EXPECT_NEAR(inner[1].start, 5.0, c.tolerance);
    EXPECT_NEAR(inner[1].end, 6.5, c.tolerance);
    // The duration is end minus start, and each of these may be off by the tolerance, so the bound
    // doubles: 1.5 ± 0.12 s for MP3.
    EXPECT_NEAR(inner[1].duration, 1.5, 2 * c.tolerance);

    // Default minimum 0.5 s: the edge windows are 0.5 s long.
    ASSERT_TRUE(result.leadingSilenceDurationSeconds.has_value());
    // The whole 0.3 s of leading silence lies inside the 0.5 s window, so all of it is measured.
    EXPECT_NEAR(*result.leadingSilenceDurationSeconds, 0.3, c.tolerance);
    ASSERT_TRUE(result.trailingSilenceDurationSeconds.has_value());
    // The 0.8 s of trailing silence is longer than the 0.5 s window, so the measure stops at the
    // window's length.
    EXPECT_NEAR(*result.trailingSilenceDurationSeconds, 0.5, c.tolerance);
}

// Lossless WAV and FLAC are held to 0.01 s, while MP3 and Opus get 0.06 s. The lambda names each
// instance after its case, as in
// RealFfmpeg/SilenceFormats.FindsThePausesAndEdgesThatWereGenerated/mp3.
INSTANTIATE_TEST_SUITE_P(RealFfmpeg, SilenceFormats,
                         ::testing::Values(SilenceCase{"wav", "a.wav", {}, 0.01},
                                           SilenceCase{"flac", "a.flac", {}, 0.01},
                                           SilenceCase{"mp3", "a.mp3", {}, 0.06},
                                           SilenceCase{"opus", "a.opus", {}, 0.06}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SilenceAnalysis, EdgeWindowFollowsTheMinimumUpToFiveSeconds) {
    const QString path = test::fixturePath("book-a.wav", kBook);
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    // The config is a -40 dB threshold with a 1.2 s minimum. This matches the field order that
    // silenceTrailingPassArguments reads, where {-42.5, 7} gives noise=-42.5dB.
    const auto result = runTask(analyzeSilence(runner, path, {-40, 1.2}, {}, std::nullopt));
    // Window 1.2 s: the whole 0.8 s trailing silence fits; pauses of 1.0 s
    // are too short for the full pass now.
    ASSERT_TRUE(result.trailingSilenceDurationSeconds.has_value());
    // The edge window is now 1.2 s, so the trailing 0.8 s is measured whole rather than capped.
    EXPECT_NEAR(*result.trailingSilenceDurationSeconds, 0.8, 0.01);
    // Only the 5.0–6.5 s pause reaches 1.2 s. The 1.0 s pause, the 0.3 s lead and the 0.8 s tail
    // are all shorter.
    ASSERT_EQ(result.intervals.size(), 1);
    EXPECT_NEAR(result.intervals[0].start, 5.0, 0.01);
}

// Tone 0–1 s, silence 1–2 s, tone 2–3 s: the file has no silence at either edge.
TEST(SilenceAnalysis, ToneAtBothEndsHasNoEdgeSilence) {
    const QString path = test::fixturePath(
        "tone-edges.wav",
        {{FixturePiece::Tone, 1.0}, {FixturePiece::Silence, 1.0}, {FixturePiece::Tone, 1.0}});
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const auto result = runTask(analyzeSilence(runner, path, {}, {}, std::nullopt));
    // With a minimum of 0 FFmpeg reports the sine's zero crossings; none of
    // them lasts as much as a millisecond.
    EXPECT_LT(result.leadingSilenceDurationSeconds.value_or(0), 0.001);
    EXPECT_LT(result.trailingSilenceDurationSeconds.value_or(0), 0.001);
    // This is the single middle pause from 1 to 2 s.
    ASSERT_EQ(result.intervals.size(), 1);
    // A WAV file gives no MP3 encoding, and std::nullopt passes none in.
    EXPECT_EQ(result.mp3Encoding, std::nullopt);
}

// The job log shows what FFmpeg said of the file: its pauses, progress and
// volume, not the thousands of lines the edge windows print at moved times.
TEST(SilenceAnalysis, JobLogLeavesOutTheEdgeWindowLines) {
    // This reuses the file from the test above. It must use the same name and pieces, because the
    // fixture cache keys only on the name and would return the earlier file.
    const QString path = test::fixturePath(
        "tone-edges.wav",
        {{FixturePiece::Tone, 1.0}, {FixturePiece::Silence, 1.0}, {FixturePiece::Tone, 1.0}});
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    QString logged;
    ExecutionOptions options;
    // Every stderr chunk is appended, so logged holds all that reached the job log.
    options.onStderr = [&logged](const QString& piece) { logged += piece; };
    SilenceAnalysisShape shape;
    shape.durationSeconds = 3.0;
    // With shape.volume set, the log is expected to carry volumedetect's mean_volume line, as
    // checked below.
    shape.volume = true;
    const auto result = runTask(analyzeSilence(runner, path, {}, options, std::nullopt, shape));
    ASSERT_EQ(result.intervals.size(), 1);
    ASSERT_TRUE(result.leadingSilenceDurationSeconds || result.trailingSilenceDurationSeconds)
        << "the sine's zero crossings at both ends were measured";

    // The middle pause ends at 2 s.
    EXPECT_TRUE(logged.contains(QStringLiteral("silence_end: 2"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("mean_volume")));
    // The capture takes the number after each silence_start or silence_end, minus sign included.
    static const QRegularExpression times(
        QStringLiteral(R"(silence_(?:start|end):\s*(-?[0-9.]+))"));
    int lines = 0;
    double lowest = 0;
    // Each match adds one to lines. lowest starts at 0, so only a negative time can lower it.
    for (auto match = times.globalMatch(logged); match.hasNext(); ++lines)
        lowest = std::min(lowest, match.next().captured(1).toDouble());
    EXPECT_GT(lowest, -10.0) << "an edge window's line at a moved time";
    // Only the 1 s start and 2 s end of the real pause may appear.
    EXPECT_EQ(lines, 2) << "the pause's start and end";
}

TEST(SilenceAnalysis, Mp3EncodingIsDetectedOrPassedThrough) {
    // A 96 kb/s constant-bitrate MP3 gives a known expected detection result.
    const QString path =
        test::fixturePath("book-cbr.mp3", kBook, {"-c:a", "libmp3lame", "-b:a", "96k"});
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const auto detected = runTask(analyzeSilence(runner, path, {}, {}, std::nullopt));
    // With no encoding passed in, it is read from the file.
    EXPECT_EQ(detected.mp3Encoding, (Mp3EncodingInfo{"cbr", 96}));
    const Mp3EncodingInfo known{"vbr", 170};
    // The passed value contradicts the file's 96 kb/s CBR, yet it comes back unchanged. This shows
    // that a known encoding skips detection.
    const auto passed = runTask(analyzeSilence(runner, path, {}, {}, known));
    EXPECT_EQ(passed.mp3Encoding, known);
}

TEST(VolumeAnalysis, MeasuresTheGeneratedTone) {
    // FFmpeg's sine source has an amplitude of 1/8: peak -18.06 dB, RMS -21.07 dB.
    const QString path = test::fixturePath("tone.wav", {{FixturePiece::Tone, 3.0}});
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const VolumeStats stats = runTask(analyzeVolume(runner, path, {}));
    // The 0.15 dB tolerance covers the rounded -18.06 and -21.07 dB values quoted above.
    EXPECT_NEAR(stats.max, -18.1, 0.15);
    EXPECT_NEAR(stats.mean, -21.1, 0.15);
}

// Bad files fail each analysis with FFmpeg's exit message, logged with the
// step's text, and leave the entry unchanged.
TEST(AnalysisFailures, CorruptFilesFailSilenceAndVolumeSteps) {
    // One file holds text under an audio extension and the other has no bytes, so FFmpeg fails on
    // both.
    const QStringList paths{test::writeBytes("text2.mp3", "Chapter one. It was a dark night.\n"),
                            test::writeBytes("empty2.flac", {})};
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    for (const QString& path : paths) {
        AudioFileEntry entry;
        entry.id = "audio-import-bad";
        entry.path = path;
        // The copy is taken before the steps run so the entry can be compared after them.
        const AudioFileEntry before = entry;
        int updates = 0;
        // The updater counts calls, so the check for zero below proves that neither step wrote to
        // the entry.
        const EntryUpdater update = [&](const QString&, auto change) {
            ++updates;
            entry = change(entry);
        };
        // A fresh capture for each path keeps the error count per file. The previous sink comes
        // back when it leaves scope.
        test::LogCapture log;
        const auto outcome =
            runTask(runSilenceStep(runner, entry, {}, update, {}, [] { return false; }));
        EXPECT_EQ(outcome, StepOutcome::Failed);
        // The volume step's outcome is not checked here. Only its log line and its effect on the
        // entry are.
        runTask(runVolumeStep(runner, entry, update, {}, [] { return false; }));
        EXPECT_EQ(updates, 0);
        EXPECT_EQ(entry, before);
        const QStringList errors = log.at(LogLevel::Error);
        // Each step logs exactly one error, in run order: silence first, then volume.
        ASSERT_EQ(errors.size(), 2) << path.toStdString();
        EXPECT_TRUE(errors[0].startsWith("Error running silencedetect: ffmpeg failed with code "))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[1].startsWith("Error running volumedetect: ffmpeg failed with code "))
            << errors[1].toStdString();
    }
}

TEST(AnalysisSteps, StoreResultsUnlessCancelled) {
    const QString path = test::fixturePath("book-a.wav", kBook);
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    AudioFileEntry entry;
    entry.id = "audio-import-ok";
    entry.path = path;
    const EntryUpdater update = [&](const QString&, auto change) { entry = change(entry); };

    // Cancelled while FFmpeg ran: the finished work is discarded.
    bool cancelled = false;
    ExecutionOptions options;
    // The first stderr chunk flips cancelled, so the predicate is true by the time FFmpeg
    // finishes. The step then reports Cancelled and stores nothing.
    options.onStderr = [&](const QString&) { cancelled = true; };
    EXPECT_EQ(
        runTask(runSilenceStep(runner, entry, {}, update, options, [&] { return cancelled; })),
        StepOutcome::Cancelled);
    EXPECT_TRUE(entry.silenceIntervals.isEmpty());

    // This run is not cancelled and stores its results into entry through update.
    EXPECT_EQ(runTask(runSilenceStep(runner, entry, {}, update, {}, [] { return false; })),
              StepOutcome::Succeeded);
    // The stored intervals are 2–3 s, 5–6.5 s and the trailing 7.5–8.3 s, since 0.8 s is at least
    // the 0.5 s default.
    EXPECT_EQ(entry.silenceIntervals.size(), 3); // the 0.3 s at the start is too short
    EXPECT_TRUE(entry.leadingSilenceDurationSeconds && entry.trailingSilenceDurationSeconds);

    runTask(runVolumeStep(runner, entry, update, {}, [] { return false; }));
    // The volume step fills both levels.
    EXPECT_TRUE(entry.meanVolume && entry.maxVolume);
    // For a tone with pauses, the average level must lie below the peak.
    EXPECT_LT(*entry.meanVolume, *entry.maxVolume);
}

} // namespace
} // namespace tessaly::ui
