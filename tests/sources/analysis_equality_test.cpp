// One decode per file (and pieces of a long file side by side) must find what
// the separate FFmpeg runs find: the pause list, the edge silences and the
// volume of every fixture format.
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/analysis_pass.h"
#include "ui/sources/analysis_pieces.h"
#include "ui/sources/media_probe.h"
#include "ui/sources/silence_analysis.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {
namespace {

using test::FixturePiece;
using test::runTask;
using P = FixturePiece;

// 64.1 s. Cut into three pieces of 22 s, a pause runs over the first piece
// edge (21.4-22.9) and a long one over the second (40-49), longer than the
// pieces overlap; 56-56.3 is too short to count; silence at both ends.
const QList<FixturePiece> kLongBook{{P::Silence, 0.2}, {P::Tone, 4.8},    {P::Silence, 0.8},
                                    {P::Tone, 15.6},   {P::Silence, 1.5}, {P::Tone, 17.1},
                                    {P::Silence, 9.0}, {P::Tone, 7.0},    {P::Silence, 0.3},
                                    {P::Tone, 7.2},    {P::Silence, 0.6}};

constexpr double kSameSeconds = 0.001;
constexpr double kSameDb = 0.1;

struct Analysis {
    QList<SilenceInterval> intervals;
    std::optional<double> leading;
    std::optional<double> trailing;
    std::optional<VolumeStats> volume;
    double trailingWindow = 0;     // how much the end window held
    double trailingResolution = 0; // of its printed progress time
};

// The separate runs: full pass, leading and trailing windows, volumedetect.
Analysis separateRuns(FfmpegRunner& runner, const QString& path, const DetectionConfig& config) {
    auto text = [&](const QStringList& args) {
        return runTask(runner.runExpectingSuccess(args, {})).combinedText();
    };
    Analysis analysis;
    analysis.intervals = parseSilenceLines(text(silenceFullPassArguments(path, config)));
    analysis.leading = evaluateLeadingSilence(text(silenceLeadingPassArguments(path, config)));
    const QString trailing = text(silenceTrailingPassArguments(path, config));
    analysis.trailing = evaluateTrailingSilence(trailing);
    const std::optional<ProgressTime> trailingEnd = lastProgressTime(trailing);
    analysis.trailingWindow = trailingEnd ? trailingEnd->seconds : 0;
    analysis.trailingResolution = trailingEnd ? trailingEnd->resolution : 0;
    analysis.volume = parseVolumeOutput(text(volumePassArguments(path)));
    return analysis;
}

Analysis oneDecode(FfmpegRunner& runner, const QString& path, const DetectionConfig& config,
                   SilenceAnalysisShape shape) {
    shape.volume = true;
    shape.mp3 = runTask(probeStream(runner, path, {})).codecName == QStringLiteral("mp3");
    const SilenceDetectionResult result =
        runTask(analyzeSilence(runner, path, config, {}, std::nullopt, shape));
    EXPECT_FALSE(result.volumeError.has_value()) << result.volumeError->toStdString();
    return {result.intervals, result.leadingSilenceDurationSeconds,
            result.trailingSilenceDurationSeconds, result.volume};
}

void expectSameOptional(const std::optional<double>& expected, const std::optional<double>& actual,
                        const char* what, double tolerance = kSameSeconds) {
    ASSERT_EQ(expected.has_value(), actual.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*expected, *actual, tolerance) << what;
    }
}

// `endWindowApart`: the end window took a run of its own, as before.
void expectSame(const Analysis& expected, const Analysis& actual, const DetectionConfig& config,
                bool endWindowApart = false) {
    ASSERT_EQ(expected.intervals.size(), actual.intervals.size());
    for (qsizetype i = 0; i < expected.intervals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected.intervals[i].start, actual.intervals[i].start, kSameSeconds);
        EXPECT_NEAR(expected.intervals[i].end, actual.intervals[i].end, kSameSeconds);
        EXPECT_NEAR(expected.intervals[i].duration, actual.intervals[i].duration, kSameSeconds);
    }
    expectSameOptional(expected.leading, actual.leading, "leading");
    // A run seeking from the end lands where the header's duration says,
    // which for MP3 and Opus lies past the decoded end (encoder padding): its
    // window then holds less than the window length, and a silence filling
    // it measures short. One decode sees the whole window.
    const double window = edgeWindowSeconds(config);
    if (!endWindowApart && expected.trailing && expected.trailingWindow < window - kSameSeconds &&
        std::abs(*expected.trailing - expected.trailingWindow) <= kSameSeconds) {
        ASSERT_TRUE(actual.trailing.has_value());
        EXPECT_NEAR(*actual.trailing, window, kSameSeconds);
    } else {
        // The separate run measures up to its printed progress time (to the
        // hundredth of a second); one decode takes the silence's own end.
        expectSameOptional(expected.trailing, actual.trailing, "trailing",
                           kSameSeconds + (endWindowApart ? 0 : expected.trailingResolution));
    }
    ASSERT_TRUE(expected.volume && actual.volume);
    EXPECT_NEAR(expected.volume->mean, actual.volume->mean, kSameDb + 1e-9);
    EXPECT_NEAR(expected.volume->max, actual.volume->max, kSameDb + 1e-9);
}

struct FormatCase {
    const char* name;
    QString file;
    int channels;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class OneDecode : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OneDecode, FindsWhatTheSeparateRunsFind) {
    const FormatCase& c = GetParam();
    const QString path = test::fixturePath("long-" + c.file, kLongBook, {}, 44100, c.channels);
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const double duration = runTask(probeDuration(runner, path, {}));

    for (const DetectionConfig config : {DetectionConfig{}, DetectionConfig{-30, 2}}) {
        SCOPED_TRACE(QStringLiteral("%1 dB, %2 s")
                         .arg(config.silenceThresholdDb)
                         .arg(config.silenceMinDurationSeconds)
                         .toStdString());
        const Analysis expected = separateRuns(runner, path, config);
        ASSERT_GE(expected.intervals.size(), config.silenceMinDurationSeconds < 1 ? 3 : 1);
        {
            SCOPED_TRACE("one run, end window in it");
            expectSame(expected, oneDecode(runner, path, config, {duration, 1}), config);
        }
        {
            SCOPED_TRACE("duration unknown: the end window runs apart");
            expectSame(expected, oneDecode(runner, path, config, {std::nullopt, 4}), config, true);
        }
        {
            SCOPED_TRACE("three pieces side by side");
            ASSERT_EQ(planAnalysisPieces(duration, 3, config, 10).size(), 3);
            expectSame(expected, oneDecode(runner, path, config, {duration, 3, 10}), config);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealFfmpeg, OneDecode,
    ::testing::Values(FormatCase{"wav", "a.wav", 1}, FormatCase{"stereo_wav", "s.wav", 2},
                      FormatCase{"flac", "a.flac", 1}, FormatCase{"aiff", "a.aiff", 1},
                      FormatCase{"mp3", "a.mp3", 1}, FormatCase{"stereo_mp3", "s.mp3", 2},
                      FormatCase{"ogg", "a.ogg", 1}, FormatCase{"opus", "a.opus", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Speech-like sound: noise whose level swells and sinks through the pause
// threshold, so that pause edges fall where single samples hover at it and
// any change to the samples the pauses are read from (another sample
// format) moves them by milliseconds. Tones and digital silence cannot show
// that. It ends in a pause: noise to the last sample ends in a gap between
// two loud samples, a silence too short for the end window's printed time.
TEST(OneDecode, SpeechLikeSoundFindsWhatTheSeparateRunsFind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech-like.mp3"));
    ASSERT_EQ(
        test::runFfmpeg(
            {"-f", "lavfi", "-i",
             "anoisesrc=color=pink:sample_rate=44100:amplitude=0.25:duration=70:seed=3", "-af",
             "lowpass=f=3400,volume=eval=frame:volume='if(lt(mod(t\\,7.3)\\,0.8)\\,0\\,1)"
             "*if(lt(mod(t\\,53)\\,1.6)\\,0\\,1)*if(gt(t\\,69)\\,0\\,1)"
             "*(0.6+0.4*sin(t*1.7))'",
             "-ac", "1", "-c:a", "libmp3lame", "-q:a", "5", path}),
        0);
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const double duration = runTask(probeDuration(runner, path, {}));
    const DetectionConfig config;
    const Analysis expected = separateRuns(runner, path, config);
    ASSERT_GE(expected.intervals.size(), 8);
    {
        SCOPED_TRACE("one run");
        expectSame(expected, oneDecode(runner, path, config, {duration, 1}), config);
    }
    {
        SCOPED_TRACE("three pieces side by side");
        expectSame(expected, oneDecode(runner, path, config, {duration, 3, 10}), config);
    }
}

// A file that decodes shorter than its header claims must not be cut into
// pieces that seek past its real end: the analysis falls back to one run.
TEST(OneDecode, AFileShorterThanItsDurationIsAnalysedWhole) {
    const QString path = test::fixturePath("long-a.wav", kLongBook);
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const Analysis expected = separateRuns(runner, path, DetectionConfig{});
    const Analysis claimed = oneDecode(runner, path, DetectionConfig{}, {100.0, 3, 10});
    ASSERT_EQ(claimed.intervals.size(), expected.intervals.size());
    for (qsizetype i = 0; i < expected.intervals.size(); ++i)
        EXPECT_NEAR(expected.intervals[i].start, claimed.intervals[i].start, kSameSeconds);
    expectSameOptional(expected.trailing, claimed.trailing, "trailing");
}

} // namespace
} // namespace tessaly::ui
