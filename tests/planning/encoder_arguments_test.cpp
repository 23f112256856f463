/*
 * Checks how an export format and preset turn into FFmpeg encoder arguments. Table-driven cases
 * pin each fixed format and preset cell, including presets that fall back to the format's default.
 * An MP3 "keep_source" choice reads a path-to-encoding table to decide between constant and
 * variable bitrate. `pcmClassOf` maps a probed stream to a PCM class. The `KeepSourcePcm` suite
 * generates real audio files once, probes them through an `FfmpegRunner` wired to the backend
 * commands, and resolves the arguments through an awaited task for WAV and AIFF.
 */
#include "ui/export/formats/encoder_arguments.h"

#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "core/failure.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/sources/media_probe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;
using tessaly::test::FixturePiece;

namespace {

// One row of the cell table. `name` becomes the generated test name and is what `PrintTo` shows.
struct CellCase {
    const char* name;
    QString format;
    QString preset;
    QString expected; // arguments joined by spaces
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class EncoderCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(EncoderCells, GivesTheExactArguments) {
    const CellCase& c = GetParam();
    // A single WAV input and an empty MP3 table give "keep_source" cells no source data. Those
    // cells get the format's fallback, so `opus_keep_source` yields 96k.
    EXPECT_EQ(encoderArguments(c.format, c.preset, {"/in/a.wav"}, {}).join(' '), c.expected);
}

// The Opus arguments differ only in the bitrate appended after this prefix.
const QString opusHead = "-f ogg -c:a libopus -application audio -vbr on -b:a ";

// An "unlisted" row pairs a format with another format's preset and expects that format's
// fallback. MP3 falls back to "-q:a 3" (vbr_standard), WAV and AIFF to 16-bit, Opus to 96k and M4B
// to 64k. FLAC gives the same arguments for any preset.
const CellCase cellCases[] = {
    {"mp3_vbr_small", "mp3", "vbr_small", "-c:a libmp3lame -q:a 6"},
    {"mp3_vbr_standard", "mp3", "vbr_standard", "-c:a libmp3lame -q:a 3"},
    {"mp3_vbr_high", "mp3", "vbr_high", "-c:a libmp3lame -q:a 1"},
    {"mp3_cbr_64", "mp3", "cbr_64", "-c:a libmp3lame -b:a 64k -write_xing 0"},
    {"mp3_cbr_128", "mp3", "cbr_128", "-c:a libmp3lame -b:a 128k -write_xing 0"},
    {"mp3_cbr_192", "mp3", "cbr_192", "-c:a libmp3lame -b:a 192k -write_xing 0"},
    {"mp3_unlisted", "mp3", "pcm_24", "-c:a libmp3lame -q:a 3"},
    {"wav_pcm_16", "wav", "pcm_16", "-f wav -c:a pcm_s16le"},
    {"wav_pcm_24", "wav", "pcm_24", "-f wav -c:a pcm_s24le"},
    {"wav_float_32", "wav", "float_32", "-f wav -c:a pcm_f32le"},
    {"wav_unlisted", "wav", "lossless", "-f wav -c:a pcm_s16le"},
    {"aiff_pcm_16", "aiff", "pcm_16", "-f aiff -c:a pcm_s16be"},
    {"aiff_pcm_24", "aiff", "pcm_24", "-f aiff -c:a pcm_s24be"},
    {"aiff_float_32", "aiff", "float_32", "-f aiff -c:a pcm_f32be"},
    {"aiff_unlisted", "aiff", "opus_48", "-f aiff -c:a pcm_s16be"},
    {"flac_lossless", "flac", "lossless", "-f flac -c:a flac"},
    {"flac_any", "flac", "keep_source", "-f flac -c:a flac"},
    {"opus_48", "opus", "opus_48", opusHead + "48k"},
    {"opus_64", "opus", "opus_64", opusHead + "64k"},
    {"opus_96", "opus", "opus_96", opusHead + "96k"},
    {"opus_128", "opus", "opus_128", opusHead + "128k"},
    {"opus_keep_source", "opus", "keep_source", opusHead + "96k"},
    {"opus_unlisted", "opus", "vbr_high", opusHead + "96k"},
    {"m4b_aac_64", "m4b", "aac_64", "-c:a aac -b:a 64k"},
    {"m4b_aac_96", "m4b", "aac_96", "-c:a aac -b:a 96k"},
    {"m4b_aac_128", "m4b", "aac_128", "-c:a aac -b:a 128k"},
    {"m4b_unlisted", "m4b", "keep_source", "-c:a aac -b:a 64k"},
};

// The name generator turns each row's `name` into the test suffix, so a failure reads as
// ".../mp3_cbr_64" rather than an index.
INSTANTIATE_TEST_SUITE_P(Cases, EncoderCells, ::testing::ValuesIn(cellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The `FAIL` is reached only if no `Failure` is thrown. The message must name the rejected format.
TEST(EncoderArgumentsTest, UnknownFormatFails) {
    try {
        encoderArguments("wma", "pcm_16", {}, {});
        FAIL() << "no failure";
    } catch (const tessaly::Failure& failure) {
        EXPECT_EQ(failure.message(), "Unsupported audio export format: wma");
    }
}

TEST(EncoderArgumentsTest, Mp3SameAsSourceFollowsConstantBitrates) {
    // "keep_source" for MP3 gives a constant bitrate only when every input is in the table as
    // "cbr" with a bitrate above zero, and it then takes the highest. For example, a (96) and b
    // (128) give 128k, and d, b, d also give 128k. A "vbr" source (c), a path missing from the
    // table, a zero bitrate (z) or an empty input list all fall back to VBR quality 3.
    const QHash<QString, Mp3EncodingInfo> known = {{"/a.mp3", {"cbr", 96}},
                                                   {"/b.mp3", {"cbr", 128}},
                                                   {"/c.mp3", {"vbr", 160}},
                                                   {"/d.mp3", {"cbr", 64}},
                                                   {"/z.mp3", {"cbr", 0}}};
    const QString vbr = "-c:a libmp3lame -q:a 3";
    struct Case {
        QStringList inputs;
        QString expected;
    } cases[] = {
        {{"/a.mp3", "/b.mp3"}, "-c:a libmp3lame -b:a 128k -write_xing 0"},
        {{"/d.mp3", "/b.mp3", "/d.mp3"}, "-c:a libmp3lame -b:a 128k -write_xing 0"},
        {{"/a.mp3"}, "-c:a libmp3lame -b:a 96k -write_xing 0"},
        {{"/a.mp3", "/c.mp3"}, vbr}, // one source not constant
        {{"/a.mp3", "/unknown.mp3"}, vbr},
        {{"/z.mp3"}, vbr},
        {{}, vbr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encoderArguments("mp3", "keep_source", c.inputs, known).join(' '), c.expected)
            << c.inputs.join(',').toStdString();

    // The table as the export reads it from the source list.
    AudioFileEntry cbr, unknown;
    cbr.path = "/a.mp3";
    cbr.mp3Encoding = Mp3EncodingInfo{"cbr", 96};
    unknown.path = "/b.mp3";
    // `mp3EncodingByPath` drops entries with no `mp3Encoding`, so only "/a.mp3" is left and the
    // size is 1.
    const auto fromList = mp3EncodingByPath({cbr, unknown});
    EXPECT_EQ(fromList.size(), 1);
    EXPECT_EQ(encoderArguments("mp3", "keep_source", {"/a.mp3"}, fromList).join(' '),
              "-c:a libmp3lame -b:a 96k -write_xing 0");
}

// In these rows the codec name alone decides the class. The 24-bit codecs give `Pcm24` whether or
// not a bit depth is known, and the f32 and f64 codecs give `Float32` (including an upper-case
// "FLTP" sample format). `pcm_s32le` and non-PCM codecs such as mp3 or flac give `Pcm16`.
TEST(EncoderArgumentsTest, PcmClassOfAProbedStream) {
    struct Case {
        QString codec;
        std::optional<QString> sampleFormat;
        std::optional<int> bitDepth;
        PcmClass expected;
    } cases[] = {
        {"pcm_s16le", "s16", 16, PcmClass::Pcm16},
        {"pcm_s24le", "s32", std::nullopt, PcmClass::Pcm24},
        {"pcm_s24be", "s32", 24, PcmClass::Pcm24},
        {"pcm_f32le", "flt", 32, PcmClass::Float32},
        {"pcm_f64le", "dbl", 64, PcmClass::Float32},
        {"pcm_f32be", "FLTP", 32, PcmClass::Float32},
        {"pcm_s32le", "s32", 32, PcmClass::Pcm16},
        {"mp3", "fltp", std::nullopt, PcmClass::Pcm16},
        {"flac", "s32", 24, PcmClass::Pcm16},
    };
    for (const Case& c : cases) {
        StreamInfo stream;
        stream.codecName = c.codec;
        stream.sampleFormat = c.sampleFormat;
        stream.bitDepth = c.bitDepth;
        EXPECT_EQ(pcmClassOf(stream), c.expected) << c.codec.toStdString();
    }
}

// "Same as source" for WAV and AIFF with real FFmpeg probes of generated files.
class KeepSourcePcm : public ::testing::Test {
protected:
    // Runs once for the whole suite. It writes 0.3 s tone files into a temporary directory held by
    // a static pointer, one file per PCM codec. It also writes "broken.wav" as plain text, so that
    // probing it fails.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const QList<FixturePiece> pieces = {{FixturePiece::Tone, 0.3}};
        const struct {
            const char* name;
            const char* codec;
        } files[] = {{"s16.wav", "pcm_s16le"}, {"s24.wav", "pcm_s24le"}, {"f32.wav", "pcm_f32le"},
                     {"f64.wav", "pcm_f64le"}, {"s32.wav", "pcm_s32le"}, {"s24.aiff", "pcm_s24be"}};
        for (const auto& file : files)
            tessaly::test::makeAudioFixture(path(file.name), pieces, {"-c:a", file.codec});
        QFile text(path("broken.wav"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is no audio at all");
    }
    // Deleting the `QTemporaryDir` removes the generated files along with the directory.
    static void TearDownTestSuite() { delete dir; }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    // Each test gets a fresh bridge with the backend commands registered on it, and the runner is
    // built on that bridge.
    void SetUp() override {
        tessaly::backend::AppCliState state;
        tessaly::backend::register_backend_commands(bridge, state);
        runner = std::make_unique<FfmpegRunner>(bridge);
    }

    // Turns bare names into paths inside the temporary directory. The probe lambda captures the
    // raw runner pointer instead of the `unique_ptr` and runs `probeStream` with default options.
    // `runTask` drives `resolveEncoderArguments` and returns its argument list.
    QString argumentsFor(const QString& format, const QStringList& names) {
        QStringList inputs;
        for (const QString& name : names)
            inputs.append(dir->filePath(name));
        FfmpegRunner* probeRunner = runner.get();
        SourceStreamProbe probe = [probeRunner](QString input) {
            return probeStream(*probeRunner, input, ExecutionOptions{});
        };
        return tessaly::test::runTask(
                   resolveEncoderArguments(format, "keep_source", inputs, {}, probe))
            .join(' ');
    }

    static inline QTemporaryDir* dir = nullptr;
    tessaly::CommandBridge bridge;
    std::unique_ptr<FfmpegRunner> runner;
};

// The precision order shown is s16 < s24 < f32, so mixing s16, f32 and s24 gives f32. When all
// sources share one format (f64 or s32), that format is kept even though no fixed preset offers
// it. An empty list gives 16-bit. AIFF output uses the big-endian variants even for a WAV source.
// Unreadable or missing files count as 16-bit, so "broken, missing, s24" gives 24-bit.
TEST_F(KeepSourcePcm, FollowsTheMostPreciseSource) {
    struct Case {
        QString format;
        QStringList inputs;
        QString expected;
    } cases[] = {
        {"wav", {"s16.wav"}, "-f wav -c:a pcm_s16le"},
        {"wav", {"s16.wav", "s24.wav"}, "-f wav -c:a pcm_s24le"},
        {"wav", {"s16.wav", "f32.wav", "s24.wav"}, "-f wav -c:a pcm_f32le"},
        // Sources of one sample format keep it: nothing is lost.
        {"wav", {"f64.wav"}, "-f wav -c:a pcm_f64le"},
        {"wav", {"s32.wav"}, "-f wav -c:a pcm_s32le"},
        {"aiff", {"s16.wav"}, "-f aiff -c:a pcm_s16be"},
        {"wav", {}, "-f wav -c:a pcm_s16le"},
        {"aiff", {"s24.aiff"}, "-f aiff -c:a pcm_s24be"},
        {"aiff", {"s24.aiff", "f32.wav"}, "-f aiff -c:a pcm_f32be"},
        // A probe that fails counts as 16-bit and is no error.
        {"wav", {"broken.wav"}, "-f wav -c:a pcm_s16le"},
        {"wav", {"broken.wav", "missing.wav", "s24.wav"}, "-f wav -c:a pcm_s24le"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(argumentsFor(c.format, c.inputs), c.expected) << c.inputs.join(',').toStdString();
}

// The probe always throws, and a failed probe counts as 16-bit without being an error. The
// `JobCancelledError` therefore comes from the cancellation check made after probing, and it
// propagates out of `runTask`.
TEST_F(KeepSourcePcm, CancellationAfterTheProbesIsPassedOn) {
    SourceStreamProbe probe = [](QString) -> QCoro::Task<StreamInfo> {
        throw tessaly::Failure("probe failed");
        co_return StreamInfo{};
    };
    // "job-7" is only an identifier carried by the error.
    auto cancelled = [] { throw JobCancelledError("job-7"); };
    EXPECT_THROW(tessaly::test::runTask(resolveEncoderArguments(
                     "wav", "keep_source", {path("s16.wav")}, {}, probe, cancelled)),
                 JobCancelledError);
    // Cells without probes never consult the cancellation test.
    EXPECT_EQ(tessaly::test::runTask(
                  resolveEncoderArguments("wav", "pcm_24", {path("s16.wav")}, {}, probe, cancelled))
                  .join(' '),
              "-f wav -c:a pcm_s24le");
}

} // namespace
