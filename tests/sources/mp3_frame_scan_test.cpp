/*
 * Tests MP3 frame scanning and what is derived from it: the counted duration, the encoding mode,
 * tag skipping and facts equal to what FFmpeg's probe prints. Fixtures are encoded by FFmpeg with
 * libmp3lame, most from a minute made of 30 s silence then 30 s tone. Results are compared with
 * the duration step and with the text of runProbe. Helpers read fixture bytes, join two files end
 * to end and build a file with chapter marks. Another helper returns the probe's text for a path.
 */
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/media_probe.h"
#include "ui/sources/mp3_frame_scan.h"
#include "ui/sources/mp3_probe_facts.h"
#include "ui/sources/stream_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

using test::FixturePiece;
using test::runTask;

// 30 s of silence, then 30 s of tone: a VBR encoder spends very different
// bitrates on the two halves, so a bitrate estimate is far off.
const QList<FixturePiece> kMinute{{FixturePiece::Silence, 30.0}, {FixturePiece::Tone, 30.0}};

// Returns the whole file; a path that cannot be opened gives an empty array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Joins a 20 s tone file and a 5 s silence plus 20 s tone file, both VBR at quality 6, into one
// file of 45 s.
QString joinedMp3() {
    const QString first = test::fixturePath("part1.mp3", {{FixturePiece::Tone, 20.0}},
                                            {"-c:a", "libmp3lame", "-q:a", "6"});
    const QString second =
        test::fixturePath("part2.mp3", {{FixturePiece::Silence, 5.0}, {FixturePiece::Tone, 20.0}},
                          {"-c:a", "libmp3lame", "-q:a", "6"});
    return test::writeBytes("joined.mp3", readAll(first) + readAll(second));
}

AudioFileEntry entryFor(const QString& path) {
    AudioFileEntry entry;
    entry.id = "audio-import-mp3";
    entry.path = path;
    return entry;
}

// Runs the whole duration step on a fresh entry and returns the duration it stored, or -1 if none.
// The step must report success.
double durationStepResult(const QString& path) {
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    AudioFileEntry entry = entryFor(path);
    const EntryUpdater update = [&entry](const QString&, auto change) { entry = change(entry); };
    const StepOutcome outcome =
        runTask(runDurationStep(runner, entry, update, {}, [] { return false; }));
    EXPECT_EQ(outcome, StepOutcome::Succeeded);
    return entry.duration.value_or(-1);
}

TEST(Mp3Duration, VbrWithoutHeaderGetsItsCountedDuration) {
    const QString path = test::fixturePath("vbr-no-header.mp3", kMinute,
                                           {"-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0"});
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    // FFmpeg alone estimates from the bitrate and misses by many seconds.
    const double estimated = runTask(probeDuration(runner, path, {}));
    // More than 5 s off the real 60 s; the step's frame count must bring it within 0.1 s.
    EXPECT_GT(std::abs(estimated - 60.0), 5.0);

    EXPECT_NEAR(durationStepResult(path), 60.0, 0.1);
}

TEST(Mp3Duration, FilesJoinedEndToEndGetTheirWholeLength) {
    // 20 s + 5 s + 20 s = 45 s, with a 0.15 s tolerance.
    EXPECT_NEAR(durationStepResult(joinedMp3()), 45.0, 0.15);
}

TEST(Mp3Duration, HeaderThatMatchesItsFramesIsTrusted) {
    const QString path =
        test::fixturePath("cbr128.mp3", kMinute, {"-c:a", "libmp3lame", "-b:a", "128k"});
    // A CBR file whose header agrees with its frames gets no counted duration, yet the step still
    // reports 60 s.
    EXPECT_FALSE(runTask(countedMp3Duration(path)).has_value());
    EXPECT_NEAR(durationStepResult(path), 60.0, 0.1);
    // Not an MP3, or not readable: nothing to count.
    EXPECT_FALSE(runTask(countedMp3Duration(test::fixturePath("minute.wav", kMinute))).has_value());
    EXPECT_FALSE(runTask(countedMp3Duration("/no/such/file.mp3")).has_value());
}

TEST(Mp3Encoding, ConstantOnlyWhenEveryFrameHasOneBitrate) {
    // CBR at 128k: one bitrate in every frame, and the header's frame count equals the counted
    // audio frames.
    const auto cbr = scanMp3File(
        test::fixturePath("cbr128.mp3", kMinute, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    ASSERT_TRUE(cbr.has_value());
    EXPECT_EQ(cbr->encoding(), (Mp3EncodingInfo{"cbr", 128}));
    EXPECT_EQ(cbr->headerFrameCount, cbr->audioFrames);

    // Without a Xing header (write_xing 0) there is no header frame count, and the mixed bitrates
    // make the mode vbr.
    const auto vbr = scanMp3File(test::fixturePath(
        "vbr-no-header.mp3", kMinute, {"-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0"}));
    ASSERT_TRUE(vbr.has_value());
    EXPECT_EQ(vbr->encoding().mode, "vbr");
    EXPECT_FALSE(vbr->headerFrameCount.has_value());

    // At 22050 Hz a layer III frame carries 576 samples; the scanned duration still matches the 3
    // s of tone.
    const auto mono22 =
        scanMp3File(test::fixturePath("cbr64-22k.mp3", {{FixturePiece::Tone, 3.0}},
                                      {"-c:a", "libmp3lame", "-b:a", "64k"}, 22050));
    ASSERT_TRUE(mono22.has_value());
    EXPECT_EQ(mono22->encoding(), (Mp3EncodingInfo{"cbr", 64}));
    EXPECT_EQ(mono22->samplesPerFrame, 576);
    EXPECT_NEAR(mono22->durationSeconds(), 3.0, 0.1);
}

TEST(Mp3Scan, SkipsTagsAndRejectsNonAudio) {
    const QByteArray audio =
        readAll(test::fixturePath("cbr128.mp3", kMinute, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    const auto plain = scanMp3Frames(audio);
    ASSERT_TRUE(plain.has_value());

    // An extra ID3v2 tag in front and an ID3v1 tag at the end change nothing.
    QByteArray id3v2("ID3\x03\x00\x00\x00\x00\x01\x00", 10);
    // 128 zero bytes follow the ten-byte tag header.
    id3v2.append(QByteArray(128, '\0'));
    // An ID3v1 tag is a fixed 128 bytes: TAG followed by 125 bytes of fields.
    QByteArray id3v1("TAG");
    id3v1.append(QByteArray(125, ' '));
    const auto tagged = scanMp3Frames(id3v2 + audio + id3v1);
    ASSERT_TRUE(tagged.has_value());
    EXPECT_EQ(tagged->audioFrames, plain->audioFrames);

    // Coverage stays 1.0 with both tags present, so tag bytes are not counted as unrecognised
    // data.
    EXPECT_DOUBLE_EQ(tagged->coverage, 1.0);

    EXPECT_FALSE(scanMp3Frames(QByteArray("This is a text file renamed to .mp3\n")).has_value());
    // Other audio named .mp3 is left to FFmpeg, even where its samples happen
    // to look like a frame header or two.
    const QByteArray wav = readAll(test::fixturePath("minute.wav", kMinute));
    EXPECT_FALSE(scanMp3Frames(wav).has_value());
    // Half a WAV followed by 4096 bytes of real MP3 is still rejected, so some valid frames at the
    // end are not enough.
    EXPECT_FALSE(scanMp3Frames(wav.left(wav.size() / 2) + audio.left(4096)).has_value());
    EXPECT_FALSE(scanMp3Frames(QByteArray()).has_value());
    // An empty array and a run of 0xff bytes are rejected too.
    EXPECT_FALSE(scanMp3Frames(QByteArray(4096, '\xff')).has_value());
}

// An MP3 of `pieces` with chapter marks written by FFmpeg into its ID3v2 tag.
QString mp3WithChapters() {
    const QString plain =
        test::fixturePath("plain-for-chapters.mp3", kMinute, {"-c:a", "libmp3lame", "-q:a", "5"});
    // Two chapters in FFmpeg's metadata text format, timed in milliseconds (timebase 1/1000): 0 to
    // 30 s and 30 to 60 s.
    const QString metadata = test::writeBytes(
        "chapters.ffmeta", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=30000\n"
                           "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=30000\nEND=60000\n"
                           "title=Two\n");
    const QString path = QFileInfo(metadata).dir().filePath("chapters.mp3");
    // -map_chapters 1 takes the chapters from the metadata input, and -c copy keeps the audio
    // frames as they are. The output goes next to the metadata file, and FFmpeg must exit with 0.
    EXPECT_EQ(test::runFfmpeg({"-v", "error", "-y", "-i", plain, "-i", metadata, "-map", "0",
                               "-map_chapters", "1", "-c", "copy", path}),
              0);
    return path;
}

// The output of the probe Tessaly runs on `path`.
QString probeText(const QString& path) {
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    // Gives the probe result as one text for parseProbeDuration and parseProbeStream.
    return runTask(runProbe(runner, path, {})).combinedText();
}

// For a plain MP3 the frames answer what the probe would, to the digit the
// probe prints; for any other, no answer is given and the probe runs.
TEST(Mp3ProbeFacts, PlainFilesMatchTheProbeOthersAreLeftToIt) {
    // 3 s of tone and 4.07 s of silence, 7.07 s in all, so the hundredths digit of the duration is
    // not zero.
    const QList<FixturePiece> seven{{FixturePiece::Tone, 3.0}, {FixturePiece::Silence, 4.07}};
    struct Case {
        const char* name;
        QStringList args;
        int rate;
        int channels;
        bool plain;
    };
    // Plain cases cover layer III VBR, CBR and ABR at 44100, 48000 and 32000 Hz, 22050 Hz, 8000 Hz
    // and a tagged file. The file without a Xing header and the layer II stream still scan, but
    // get no facts.
    const QList<Case> cases{
        {"vbr-mono.mp3", {"-c:a", "libmp3lame", "-q:a", "5"}, 44100, 1, true},
        {"cbr-stereo-48k.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 48000, 2, true},
        {"abr-32k.mp3", {"-c:a", "libmp3lame", "-abr", "1", "-b:a", "64k"}, 32000, 2, true},
        {"mpeg2-22k.mp3", {"-c:a", "libmp3lame", "-q:a", "7"}, 22050, 1, true},
        {"mpeg25-8k.mp3", {"-c:a", "libmp3lame", "-b:a", "16k"}, 8000, 1, true},
        {"tagged.mp3",
         {"-c:a", "libmp3lame", "-q:a", "4", "-id3v2_version", "3", "-write_id3v1", "1",
          "-metadata", "title=Chapter One", "-metadata", "artist=Reader"},
         44100,
         2,
         true},
        {"no-header.mp3", {"-c:a", "libmp3lame", "-q:a", "5", "-write_xing", "0"}, 44100, 1, false},
        {"layer2.mp3", {"-c:a", "mp2", "-f", "mp2"}, 44100, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::fixturePath(c.name, seven, c.args, c.rate, c.channels);
        const auto scan = scanMp3File(path);
        ASSERT_TRUE(scan.has_value());
        const auto facts = mp3ProbeFacts(*scan);
        // Plain files must give facts and the others none; where there are facts, each field must
        // equal the probe's.
        ASSERT_EQ(facts.has_value(), c.plain);
        if (!facts)
            continue;
        const QString text = probeText(path);
        // Exact equality: the facts carry the duration already rounded the way the probe prints
        // it.
        EXPECT_EQ(facts->durationSeconds, parseProbeDuration(text));
        const StreamInfo probed = parseProbeStream(text);
        EXPECT_EQ(facts->stream.codecName, probed.codecName);
        EXPECT_EQ(facts->stream.sampleRateHz, probed.sampleRateHz);
        EXPECT_EQ(facts->stream.channelLayoutLabel, probed.channelLayoutLabel);
        EXPECT_EQ(facts->stream.sampleFormat, probed.sampleFormat);
        EXPECT_EQ(facts->stream.bitDepth, probed.bitDepth);
    }

    // Chapter marks, a cut-off end and bytes that are no frames are the
    // probe's to read.
    const QString whole = test::fixturePath("vbr-mono.mp3", seven, cases[0].args);
    const QByteArray bytes = readAll(whole);
    const QList<QPair<const char*, QString>> others{
        {"chapters", mp3WithChapters()},
        {"cut off", test::writeBytes("cut.mp3", bytes.first(bytes.size() * 3 / 4))},
        {"junk before", test::writeBytes("junk.mp3", QByteArray(700, 'x') + bytes)},
    };
    for (const auto& [name, path] : others) {
        SCOPED_TRACE(name);
        const auto scan = scanMp3File(path);
        ASSERT_TRUE(scan.has_value());
        // Each one still scans, but none gets facts.
        EXPECT_FALSE(mp3ProbeFacts(*scan).has_value());
    }
}

TEST(Mp3ProbeFacts, DurationIsPrintedToTheHundredthRoundedHalfUp) {
    // 281 frames of 1152 samples is 323712 / 44100 = 7.340408, printed as 7.34. 156 × 576 = 89856
    // / 22050 = 4.075102 rounds up to 4.08. 132520 / 44100 = 3.004989 stays 3.00, while one more
    // sample gives 3.005011, which passes the half and becomes 3.01. The results compare exactly
    // as doubles.
    EXPECT_EQ(ffmpegPrintedDuration(281 * 1152, 44100), 7.34);      // 7.340408
    EXPECT_EQ(ffmpegPrintedDuration(156 * 576, 22050), 4.08);       // 4.075102
    EXPECT_EQ(ffmpegPrintedDuration(441 * 225, 44100), 2.25);       // exactly 2.25
    EXPECT_EQ(ffmpegPrintedDuration(44100 * 3 + 220, 44100), 3.0);  // 3.004989
    EXPECT_EQ(ffmpegPrintedDuration(44100 * 3 + 221, 44100), 3.01); // 3.005011
}

} // namespace
} // namespace tessaly::ui
