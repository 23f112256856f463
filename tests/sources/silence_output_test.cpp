/*
 * Checks the pure text side of the silence and volume analyses without running FFmpeg. It covers
 * the argument lists built from a DetectionConfig, the shortest-form numbers written into them,
 * and the pairing of silencedetect lines into intervals. It also covers the leading and trailing
 * edge evaluation against a processed-end progress marker, the reading of volumedetect output, and
 * the exact Failure messages thrown when output cannot be used.
 */
#include "core/failure.h"
#include "ui/sources/silence_output.h"

#include <QList>
#include <QPair>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

TEST(SilenceArguments, FollowTheFfmpegCommandLines) {
    const DetectionConfig defaults;
    // The defaults give a -35 dB threshold and a 0.5 s minimum. The -vn, -sn and -dn options drop
    // non-audio streams, and output goes to the null muxer.
    EXPECT_EQ(silenceFullPassArguments("/a/b.mp3", defaults),
              QStringList({"-i", "/a/b.mp3", "-af", "silencedetect=noise=-35dB:d=0.5", "-vn", "-sn",
                           "-dn", "-f", "null", "-"}));
    // The leading pass reads only the first 0.5 s, the minimum, with d=0 so that every silence in
    // that window is reported.
    EXPECT_EQ(silenceLeadingPassArguments("/a/b.mp3", defaults),
              QStringList({"-i", "/a/b.mp3", "-t", "0.5", "-af", "silencedetect=noise=-35dB:d=0",
                           "-vn", "-sn", "-dn", "-f", "null", "-"}));
    // A minimum of 7 is capped to a 5 s window. -sseof -5 seeks to 5 s before the end, and "-f
    // ogg" goes before -i even for the upper-case ".OPUS" extension.
    EXPECT_EQ(
        silenceTrailingPassArguments("/a/b.OPUS", {-42.5, 7}),
        QStringList({"-f", "ogg", "-sseof", "-5", "-i", "/a/b.OPUS", "-t", "5", "-af",
                     "silencedetect=noise=-42.5dB:d=0", "-vn", "-sn", "-dn", "-f", "null", "-"}));
    // The volume pass takes no config, just the file and the volumedetect filter.
    EXPECT_EQ(volumePassArguments("/a/b.wav"),
              QStringList({"-i", "/a/b.wav", "-af", "volumedetect", "-vn", "-sn", "-dn", "-f",
                           "null", "-"}));
}

TEST(SilenceArguments, NumbersInShortestForm) {
    // Integral values print without a decimal point, and fractions without trailing zeros.
    const QList<QPair<double, QString>> cases{{-35, "-35"}, {0.5, "0.5"},   {2, "2"}, {-60, "-60"},
                                              {0.1, "0.1"}, {1.25, "1.25"}, {0, "0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatFfmpegNumber(value), text);
}

TEST(SilenceLines, PairsStartsWithEnds) {
    // The lines end in \r\n, a lone \r (the progress line) and \n, so all three must split lines.
    const QString output =
        "[silencedetect @ 0x1] silence_start: 10.2\r\n"
        "size=N/A time=00:00:10.50 bitrate=N/A\r"
        "[silencedetect @ 0x1] silence_end: 11.0 | silence_duration: 0.8\n"
        "[silencedetect @ 0x1] silence_end: 20.5 | silence_duration: 1.2345\n"
        "[silencedetect @ 0x1] silence_start: -0.0003\n"
        "[silencedetect @ 0x1] silence_end: 0.6 | silence_duration: 0.6003\n"
        "[silencedetect @ 0x1] silence_start: 2.26757e-05\n"
        "[silencedetect @ 0x1] silence_end: 6.80272e-05 | silence_duration: 4.53515e-05\n"
        "[silencedetect @ 0x1] silence_start: 30\n";
    const auto intervals = parseSilenceLines(output);
    // The last silence_start at 30 has no end, so it yields no interval and four remain.
    ASSERT_EQ(intervals.size(), 4);
    EXPECT_EQ(intervals[0], (SilenceInterval{10.2, 11.0, 0.8}));
    // No start line: start from end minus duration, rounded to milliseconds.
    EXPECT_EQ(intervals[1], (SilenceInterval{19.266, 20.5, 1.2345}));
    // A negative start is no start line either.
    EXPECT_DOUBLE_EQ(intervals[2].start, 0.0);
    // Exponent notation keeps its exponent.
    EXPECT_DOUBLE_EQ(intervals[3].start, 2.26757e-05);
    // The end keeps its exponent too; reading only the digits before "e" would give 6.80272.
    EXPECT_DOUBLE_EQ(intervals[3].end, 6.80272e-05);
}

// The leading value counts only if the first silence starts exactly at 0. An end line without a
// start means the window was silent from its start.
TEST(EdgeEvaluation, LeadingTakesTheFirstSilenceAtZero) {
    const QList<QPair<QString, std::optional<double>>> cases{
        {"silence_start: 0\nsilence_end: 0.31 | silence_duration: 0.31\ntime=00:00:00.50", 0.31},
        {"silence_start: 0.002\nsilence_end: 0.4 | silence_duration: 0.398\ntime=00:00:00.50",
         std::nullopt},
        // Silent to the end of the window and beyond: capped at the processed end.
        {"silence_end: 0.557279 | silence_duration: 0.557256\ntime=00:00:00.50", 0.5},
        {"time=00:00:00.50", std::nullopt},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(evaluateLeadingSilence(output), expected) << output.toStdString();
}

// The last silence must end at the final time= marker. The third and fourth cases show that an end
// 0.5005 s past a 0.500 marker is accepted and capped, while 0.5025 s is rejected.
TEST(EdgeEvaluation, TrailingTakesTheLastSilenceEndingAtTheProcessedEnd) {
    const QList<QPair<QString, std::optional<double>>> cases{
        {"time=00:00:00.20\nsilence_start: 0.2\nsilence_end: 0.5 | silence_duration: 0.3\n"
         "time=00:00:00.50",
         0.3},
        {"silence_start: 0.1\nsilence_end: 0.3 | silence_duration: 0.2\ntime=00:00:00.50",
         std::nullopt},
        {"silence_start: 0\nsilence_end: 0.5005 | silence_duration: 0.5005\ntime=0:0:0.500", 0.5},
        {"silence_start: 0\nsilence_end: 0.5025 | silence_duration: 0.5025\ntime=0:0:0.500",
         std::nullopt},
        // Progress to the hundredth: an MP3 window that decoded 0.452653 s.
        {"silence_start: 2.26757e-05\ntime=00:00:00.00\ntime=00:00:00.45\n"
         "silence_end: 0.452653 | silence_duration: 0.45263",
         0.45 - 2.26757e-05},
    };
    for (const auto& [output, expected] : cases) {
        const auto result = evaluateTrailingSilence(output);
        // Presence is compared first, so dereferencing below only happens when both hold a value.
        ASSERT_EQ(result.has_value(), expected.has_value()) << output.toStdString();
        if (expected) {
            EXPECT_NEAR(*result, *expected, 1e-9);
        }
    }
}

TEST(EdgeEvaluation, FailsWithoutAProcessedEnd) {
    for (const QString& output : {QStringLiteral("silence_start: 0\n"),
                                  QStringLiteral("size=N/A time=00:00:00.00 bitrate=N/A")}) {
        // Both evaluators must throw the same Failure text on each output.
        for (auto evaluate : {evaluateLeadingSilence, evaluateTrailingSilence}) {
            try {
                evaluate(output);
                ADD_FAILURE() << output.toStdString();
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.message(),
                          "Invalid silencedetect probe: missing processed-end marker.");
            }
        }
    }
}

TEST(VolumeOutput, ReadsMeanAndMax) {
    // The n_samples line is ignored, and only the two dB values are read.
    const VolumeStats stats =
        parseVolumeOutput("[Parsed_volumedetect_0 @ 0x1] n_samples: 220500\n"
                          "[Parsed_volumedetect_0 @ 0x1] mean_volume: -21.3 dB\n"
                          "[Parsed_volumedetect_0 @ 0x1] max_volume: 0.0 dB\n");
    // VolumeStats is brace-ordered as mean, then max.
    EXPECT_EQ(stats, (VolumeStats{-21.3, 0.0}));
}

TEST(VolumeOutput, SilenceOfMinusInfinityDoesNotParse) {
    const QString output = "[Parsed_volumedetect_0 @ 0x1] mean_volume: -inf dB\n"
                           "[Parsed_volumedetect_0 @ 0x1] max_volume: -inf dB";
    try {
        parseVolumeOutput(output);
        FAIL();
    } catch (const Failure& failure) {
        // The message ends with the whole output, so the log shows what FFmpeg printed.
        EXPECT_EQ(failure.message(), "Unable to parse volumedetect output. Got:\n" + output);
    }
}

} // namespace
} // namespace tessaly::ui
