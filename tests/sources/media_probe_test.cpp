/*
 * Checks the FFmpeg-based probes against real encoded fixtures, and the duration and stream steps
 * that write probe results into an AudioFileEntry. Each fixture is the same five seconds of tone,
 * silence and tone, encoded with the case's arguments, rate and channels. The step tests pass an
 * EntryUpdater that applies each change function to a local entry. They also pass a cancellation
 * callback the step consults. The test therefore sees exactly what the step writes and when.
 */
#include "core/failure.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/media_probe.h"

#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {
namespace {

using test::FixturePiece;
using test::runTask;

const QList<FixturePiece> kFiveSeconds{
    {FixturePiece::Tone, 2.0}, {FixturePiece::Silence, 1.0}, {FixturePiece::Tone, 2.0}};

// One fixture's encoding, plus the stream facts the probe must report; a case with no bit depth
// expects none to be reported.
struct ProbeCase {
    const char* name;
    QString file;
    QStringList encoderArgs;
    int rate;
    int channels;
    QString codec;
    std::optional<QString> layout;
    std::optional<int> bitDepth;
};

// googletest calls this to print a parameter, so a failing case shows its name.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class ProbeFormats : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeFormats, DurationAndStreamOfRealFiles) {
    const ProbeCase& c = GetParam();
    const QString path = test::fixturePath(c.file, kFiveSeconds, c.encoderArgs, c.rate, c.channels);
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);

    const double duration = runTask(probeDuration(runner, path, {}));
    // The tolerance allows a small difference from the 2 + 1 + 2 s that were generated.
    EXPECT_NEAR(duration, 5.0, 0.08);

    const StreamInfo info = runTask(probeStream(runner, path, {}));
    EXPECT_EQ(info.codecName, c.codec);
    EXPECT_EQ(info.sampleRateHz, c.rate);
    EXPECT_EQ(info.channelLayoutLabel, c.layout);
    EXPECT_EQ(info.bitDepth, c.bitDepth);
}

// flac_24 encodes with sample format s32 yet expects a bit depth of 24; the lossy mp3, opus and
// vorbis cases expect no bit depth. The final lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    RealFfmpeg, ProbeFormats,
    ::testing::Values(
        ProbeCase{"wav_s16", "s16.wav", {}, 44100, 1, "pcm_s16le", "mono", 16},
        ProbeCase{"wav_s24", "s24.wav", {"-c:a", "pcm_s24le"}, 48000, 2, "pcm_s24le", "stereo", 24},
        ProbeCase{"wav_f32", "f32.wav", {"-c:a", "pcm_f32le"}, 44100, 1, "pcm_f32le", "mono", 32},
        ProbeCase{"flac_16", "16.flac", {}, 44100, 2, "flac", "stereo", 16},
        ProbeCase{"flac_24", "24.flac", {"-sample_fmt", "s32"}, 96000, 1, "flac", "mono", 24},
        ProbeCase{"aiff_16", "16.aiff", {}, 22050, 1, "pcm_s16be", "mono", 16},
        ProbeCase{"mp3", "a.mp3", {}, 44100, 2, "mp3", "stereo", std::nullopt},
        ProbeCase{"opus_read_as_ogg", "a.opus", {}, 48000, 1, "opus", "mono", std::nullopt},
        ProbeCase{"ogg_vorbis", "a.ogg", {}, 44100, 1, "vorbis", "mono", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad input must fail with a clear message, and the duration step must mark
// the entry failed without touching anything else.
TEST(ProbeFailures, CorruptFilesFailTheDurationStepWithTheExitMessage) {
    QByteArray flac;
    {
        QFile whole(test::fixturePath("whole.flac", kFiveSeconds));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // The first 3000 bytes of a valid FLAC file give a file cut off mid-stream.
        flac = whole.read(3000);
    }
    const QStringList paths{test::writeBytes("text.mp3", "This is not audio at all.\n"),
                            test::writeBytes("truncated.flac", flac),
                            test::writeBytes("empty.wav", {})};
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    for (const QString& path : paths) {
        test::LogCapture log;
        AudioFileEntry entry;
        entry.id = "audio-import-x";
        entry.path = path;
        entry.duration = 99.0; // cleared when the step starts
        // Applies a change only to the entry with the matching id, since the step addresses
        // entries by id.
        const EntryUpdater update = [&entry](const QString& id, auto change) {
            if (id == entry.id)
                entry = change(entry);
        };
        const auto notCancelled = [] { return false; };
        // Each file must give Failed, a cleared duration and exactly one error line. That line
        // starts with the path and FFmpeg's exit code 1, followed by a newline.
        const StepOutcome outcome =
            runTask(runDurationStep(runner, entry, update, {}, notCancelled));
        EXPECT_EQ(outcome, StepOutcome::Failed) << path.toStdString();
        EXPECT_FALSE(entry.duration.has_value());
        const QStringList errors = log.at(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1) << path.toStdString();
        EXPECT_TRUE(errors[0].startsWith("Error running duration detection for " + path +
                                         ": ffmpeg failed with code 1:\n"))
            << errors[0].toStdString();
    }
}

TEST(StreamStep, StoresTheFieldsOrClearsThemAndLogs) {
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    const QString good =
        test::fixturePath("s24.wav", kFiveSeconds, {"-c:a", "pcm_s24le"}, 48000, 2);
    const QString bad = test::writeBytes("junk.wav", "RIFF....not really");

    AudioFileEntry entry;
    entry.id = "audio-import-s";
    // Stale values that the good file's probe must overwrite.
    entry.codecName = "stale";
    entry.bitDepth = 8;
    // This updater ignores the id and applies every change to the one entry.
    const EntryUpdater update = [&entry](const QString&, auto change) { entry = change(entry); };
    const auto notCancelled = [] { return false; };

    entry.path = good;
    runTask(runStreamStep(runner, entry, update, {}, notCancelled));
    EXPECT_EQ(entry.codecName, "pcm_s24le");
    EXPECT_EQ(entry.sampleRateHz, 48000);
    EXPECT_EQ(entry.channelLayoutLabel, "stereo");
    EXPECT_EQ(entry.bitDepth, 24);

    test::LogCapture log;
    // The same entry now points at a junk file: all four stream fields end up empty rather than
    // keeping the good file's values.
    entry.path = bad;
    runTask(runStreamStep(runner, entry, update, {}, notCancelled));
    EXPECT_FALSE(entry.codecName || entry.sampleRateHz || entry.channelLayoutLabel ||
                 entry.bitDepth);
    ASSERT_EQ(log.at(LogLevel::Error).size(), 1);
    EXPECT_TRUE(log.at(LogLevel::Error)[0].startsWith("Error running audio stream detection for " +
                                                      bad + ": "));
}

TEST(DurationStep, CancelledMeanwhileLeavesTheEntryAlone) {
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    AudioFileEntry entry;
    entry.id = "audio-import-c";
    entry.path = test::fixturePath("s16.wav", kFiveSeconds);
    int updates = 0;
    const EntryUpdater update = [&](const QString&, auto change) {
        ++updates;
        entry = change(entry);
    };
    bool cancelled = false;
    ExecutionOptions options;
    // The first stderr line from FFmpeg sets the flag, so the cancellation check reads true once
    // the run has produced output.
    options.onStderr = [&cancelled](const QString&) { cancelled = true; };
    const StepOutcome outcome =
        runTask(runDurationStep(runner, entry, update, options, [&] { return cancelled; }));
    EXPECT_EQ(outcome, StepOutcome::Cancelled);
    EXPECT_EQ(updates, 1); // only the reset at the start
    // The reset at the start cleared the old duration, and nothing was written after the
    // cancellation.
    EXPECT_FALSE(entry.duration.has_value());
}

} // namespace
} // namespace tessaly::ui
