#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/media_probe.h"
#include "ui/sources/mp3_frame_scan.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

using test::FixturePiece;
using test::runTask;

// 30 s of silence, then 30 s of tone: a VBR encoder spends very different
// bitrates on the two halves, so a bitrate estimate is far off.
const QList<FixturePiece> kMinute{{FixturePiece::Silence, 30.0}, {FixturePiece::Tone, 30.0}};

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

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
    EXPECT_GT(std::abs(estimated - 60.0), 5.0);

    EXPECT_NEAR(durationStepResult(path), 60.0, 0.1);
}

TEST(Mp3Duration, FilesJoinedEndToEndGetTheirWholeLength) {
    EXPECT_NEAR(durationStepResult(joinedMp3()), 45.0, 0.15);
}

TEST(Mp3Duration, HeaderThatMatchesItsFramesIsTrusted) {
    const QString path =
        test::fixturePath("cbr128.mp3", kMinute, {"-c:a", "libmp3lame", "-b:a", "128k"});
    EXPECT_FALSE(runTask(countedMp3Duration(path)).has_value());
    EXPECT_NEAR(durationStepResult(path), 60.0, 0.1);
    // Not an MP3, or not readable: nothing to count.
    EXPECT_FALSE(runTask(countedMp3Duration(test::fixturePath("minute.wav", kMinute))).has_value());
    EXPECT_FALSE(runTask(countedMp3Duration("/no/such/file.mp3")).has_value());
}

TEST(Mp3Encoding, ConstantOnlyWhenEveryFrameHasOneBitrate) {
    const auto cbr = scanMp3File(
        test::fixturePath("cbr128.mp3", kMinute, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    ASSERT_TRUE(cbr.has_value());
    EXPECT_EQ(cbr->encoding(), (Mp3EncodingInfo{"cbr", 128}));
    EXPECT_EQ(cbr->headerFrameCount, cbr->audioFrames);

    const auto vbr = scanMp3File(test::fixturePath(
        "vbr-no-header.mp3", kMinute, {"-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0"}));
    ASSERT_TRUE(vbr.has_value());
    EXPECT_EQ(vbr->encoding().mode, "vbr");
    EXPECT_FALSE(vbr->headerFrameCount.has_value());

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
    id3v2.append(QByteArray(128, '\0'));
    QByteArray id3v1("TAG");
    id3v1.append(QByteArray(125, ' '));
    const auto tagged = scanMp3Frames(id3v2 + audio + id3v1);
    ASSERT_TRUE(tagged.has_value());
    EXPECT_EQ(tagged->audioFrames, plain->audioFrames);

    EXPECT_DOUBLE_EQ(tagged->coverage, 1.0);

    EXPECT_FALSE(scanMp3Frames(QByteArray("This is a text file renamed to .mp3\n")).has_value());
    // Other audio named .mp3 is left to FFmpeg, even where its samples happen
    // to look like a frame header or two.
    const QByteArray wav = readAll(test::fixturePath("minute.wav", kMinute));
    EXPECT_FALSE(scanMp3Frames(wav).has_value());
    EXPECT_FALSE(scanMp3Frames(wav.left(wav.size() / 2) + audio.left(4096)).has_value());
    EXPECT_FALSE(scanMp3Frames(QByteArray()).has_value());
    EXPECT_FALSE(scanMp3Frames(QByteArray(4096, '\xff')).has_value());
}

} // namespace
} // namespace tessaly::ui
