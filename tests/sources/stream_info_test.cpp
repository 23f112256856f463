/*
 * Checks parseProbeStream and parseProbeDuration against lines in the format of FFmpeg's probe
 * output. Stream parsing is table-driven: each StreamCase pairs raw text with the expected
 * StreamInfo, built by the stream helper in the order codec, sample rate, kb/s, channel layout,
 * sample format and bit depth. The failure tests match the exact Failure message for each input
 * that cannot be used.
 */
#include "core/failure.h"
#include "ui/sources/stream_info.h"

#include <QList>
#include <QPair>
#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {
namespace {

struct StreamCase {
    const char* name;
    QString output;
    StreamInfo expected;
};

// Only the case name is printed, which keeps failure output readable instead of showing the whole
// probe text.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamLines : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamLines, ParsesTheFirstAudioStream) {
    // Each case's probe text goes to the parser, and the whole StreamInfo is compared at once.
    const StreamInfo info = parseProbeStream(GetParam().output);
    EXPECT_EQ(info, GetParam().expected);
}

// This keeps each expected value on one line. Its argument order must match StreamInfo's brace
// initialization.
StreamInfo stream(QString codec, std::optional<int> rate, std::optional<double> kbps,
                  std::optional<QString> layout, std::optional<QString> format,
                  std::optional<int> bits) {
    return {codec, rate, kbps, layout, format, bits};
}

// The cases show that bit depth comes from "(24 bit)" when present (s32 gives 24, not 32), from an
// s16 sample format, or from a pcm_f32le name. It stays empty for lossy mp3, opus and aac. A video
// stream is skipped, only the first audio stream is read, and a layout's parentheses such as
// "5.1(side)" stay part of it.
INSTANTIATE_TEST_SUITE_P(
    Probe, StreamLines,
    ::testing::Values(
        StreamCase{"mp3",
                   "Input #0, mp3, from 'a.mp3':\n"
                   "  Duration: 00:00:05.02, start: 0.025057, bitrate: 128 kb/s\n"
                   "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n",
                   stream("mp3", 44100, 128, "stereo", "fltp", std::nullopt)},
        StreamCase{"pcm_s24le_counted_bits",
                   "  Stream #0:0: Audio: pcm_s24le ([1][0][0][0] / 0x0001), 48000 Hz, "
                   "2 channels, s32 (24 bit), 2304 kb/s\r\n",
                   stream("pcm_s24le", 48000, 2304, "2 channels", "s32", 24)},
        StreamCase{"flac_from_sample_format", "  Stream #0:0: Audio: flac, 44100 Hz, mono, s16\n",
                   stream("flac", 44100, std::nullopt, "mono", "s16", 16)},
        StreamCase{"pcm_f32le_from_name",
                   "  Stream #0:0: Audio: pcm_f32le ([3][0][0][0] / 0x0003), 44100 Hz, mono, flt, "
                   "1411 kb/s\n",
                   stream("pcm_f32le", 44100, 1411, "mono", "flt", 32)},
        StreamCase{"aiff_big_endian",
                   "  Stream #0:0: Audio: pcm_s16be, 22050 Hz, mono, s16, 352 kb/s\n",
                   stream("pcm_s16be", 22050, 352, "mono", "s16", 16)},
        StreamCase{"opus_lossy_has_no_depth",
                   "  Stream #0:0: Audio: opus, 48000 Hz, stereo, fltp\n",
                   stream("opus", 48000, std::nullopt, "stereo", "fltp", std::nullopt)},
        StreamCase{
            "picture_stream_skipped_first_audio_taken",
            "  Stream #0:0: Video: mjpeg (Baseline), yuvj420p, 300x300, 90k tbn (attached pic)\n"
            "  Stream #0:1: Audio: mp3 (mp3float), 22050 Hz, mono, fltp, 64 kb/s\n"
            "  Stream #0:2: Audio: flac, 96000 Hz, stereo, s32 (24 bit)\n",
            stream("mp3", 22050, 64, "mono", "fltp", std::nullopt)},
        StreamCase{"decimal_bitrate_and_layout_with_parentheses",
                   "    Stream #0:0(eng): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, "
                   "5.1(side), fltp, 95.5 kb/s (default)\n",
                   stream("aac", 44100, 95.5, "5.1(side)", "fltp", std::nullopt)}),
    [](const auto& info) { return std::string(info.param.name); });

// The inputs are an empty output, a video-only stream, and an "Audio:" line without the "Stream #"
// marker; each must throw.
TEST(StreamLines, FailsWithoutAnAudioStreamLine) {
    for (const QString& output :
         {QString(), QStringLiteral("  Stream #0:0: Video: h264, yuv420p\n"),
          QStringLiteral("Audio: mp3, 44100 Hz (no stream marker)\n")}) {
        try {
            parseProbeStream(output);
            ADD_FAILURE() << "parsed " << output.toStdString();
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "No ffmpeg audio stream marker found in output.");
        }
    }
}

TEST(DurationLine, ReadsTheFirstMatch) {
    // Only the first Duration line counts: 1·3600 + 2·60 + 3.5 = 3723.5.
    EXPECT_DOUBLE_EQ(
        parseProbeDuration("  Duration: 01:02:03.50, start: 0\n  Duration: 00:00:01.00"), 3723.5);
    // Lower case, no space after the colon and no fraction still parse, giving 7 s.
    EXPECT_DOUBLE_EQ(parseProbeDuration("duration:00:00:07"), 7.0);
    // A header may claim 100 hours or more (a damaged FLAC sample count):
    // the analysis then finds out how much decodes.
    EXPECT_DOUBLE_EQ(parseProbeDuration("  Duration: 432:00:00.00, start"), 432 * 3600.0);
}

// Whitespace-only output, a missing marker and a zero duration each have their own message. The
// last one quotes the time text it read.
TEST(DurationLine, FailsWithTheCatalogueTexts) {
    const QList<QPair<QString, QString>> cases{
        {" \n\t ", "No output received from ffmpeg duration check."},
        {"  Duration: N/A, bitrate: N/A", "No ffmpeg duration marker found in output."},
        {"  Duration: 00:00:00.00, start", "Invalid ffmpeg duration output: 00:00:00.00"},
    };
    for (const auto& [output, message] : cases) {
        try {
            parseProbeDuration(output);
            ADD_FAILURE() << "parsed " << output.toStdString();
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), message);
        }
    }
}

} // namespace
} // namespace tessaly::ui
