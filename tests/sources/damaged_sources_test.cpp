// Real-world MP3 and FLAC files that are not clean single encodes: parts
// joined end to end with their tags, and files cut off part-way.
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/engine/cancellation.h"
#include "ui/sources/media_probe.h"
#include "ui/sources/mp3_frame_scan.h"
#include "ui/sources/silence_analysis.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {
namespace {

using test::FixturePiece;
using test::runTask;

const QList<FixturePiece> kPart{
    {FixturePiece::Tone, 4.0}, {FixturePiece::Silence, 1.0}, {FixturePiece::Tone, 5.0}};

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// An MP3 written by the LAME command-line encoder (not FFmpeg's libmp3lame).
QByteArray lameMp3(const QString& name, const QStringList& tagArgs,
                   const QList<FixturePiece>& pieces = kPart) {
    static QTemporaryDir dir;
    const QString wav = test::fixturePath(name + "-source.wav", pieces);
    const QString mp3 = dir.filePath(name + ".mp3");
    QProcess lame;
    lame.start("lame", QStringList{"--quiet", "-V", "5"} + tagArgs + QStringList{wav, mp3});
    if (!lame.waitForFinished(60000) || lame.exitCode() != 0)
        ADD_FAILURE() << "lame could not encode " << name.toStdString();
    return readAll(mp3);
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// An APEv2 tag with header and footer holding one Title item.
QByteArray apeTag() {
    const QByteArray value("Part One");
    const QByteArray item = le32(value.size()) + le32(0) + QByteArray("Title", 6) + value;
    const auto frame = [&](quint32 flags) {
        return QByteArray("APETAGEX") + le32(2000) + le32(item.size() + 32) + le32(1) +
               le32(flags) + QByteArray(8, '\0');
    };
    return frame(0xA0000000) + item + frame(0x80000000);
}

QByteArray id3v1Tag(const char* title) {
    QByteArray tag("TAG");
    tag += QByteArray(title).leftJustified(30, '\0');
    return tag.leftJustified(128, '\0');
}

// A Lyrics3 v2 block, as taggers put it between the audio and an ID3v1 tag.
QByteArray lyrics3Block() {
    QByteArray block = "LYRICSBEGIN" + QByteArray("IND0000211") + "LYR00011Hello world";
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200";
}

// Samples FFmpeg decodes from the file, as seconds.
double decodedSeconds(const QString& path) {
    QTemporaryDir dir;
    const QString raw = dir.filePath("decoded.raw");
    EXPECT_EQ(test::runFfmpeg(
                  {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar", "44100", raw}),
              0);
    return double(QFileInfo(raw).size()) / 2 / 44100;
}

struct StepRun {
    AudioFileEntry entry;
    StepOutcome duration = StepOutcome::Failed;
    StepOutcome silence = StepOutcome::Failed;
    QStringList warnings;
};

// The duration job's steps, then the pause analysis, as the pipeline runs them.
StepRun analyse(const QString& path) {
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    test::LogCapture log;
    StepRun run;
    run.entry.id = "audio-import-1";
    run.entry.path = path;
    const EntryUpdater update = [&run](const QString&, auto change) {
        run.entry = change(run.entry);
    };
    const auto never = [] { return false; };
    runTask(runStreamStep(runner, run.entry, update, {}, never));
    run.duration = runTask(runDurationStep(runner, run.entry, update, {}, never));
    run.silence = runTask(runSilenceStep(runner, run.entry, {}, update, {}, never));
    run.warnings = log.at(LogLevel::Warn);
    return run;
}

struct JoinCase {
    const char* name;
    QByteArray (*build)();
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

class JoinedMp3 : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinedMp3, WholeStreamIsWalkedPastTagsAtTheJoin) {
    const QString path =
        test::writeBytes(QString("joined-%1.mp3").arg(GetParam().name), GetParam().build());
    const double decoded = decodedSeconds(path);
    ASSERT_GT(decoded, 19.0);

    const auto scan = scanMp3File(path);
    ASSERT_TRUE(scan.has_value());
    EXPECT_GT(scan->coverage, 0.999);
    const StepRun run = analyse(path);
    EXPECT_EQ(run.duration, StepOutcome::Succeeded);
    ASSERT_TRUE(run.entry.duration.has_value());
    // What FFmpeg decodes, whose samples the export cuts, less the first
    // part's encoder delay and padding (a few frames) that FFmpeg trims.
    EXPECT_NEAR(*run.entry.duration, decoded, 0.1);
    EXPECT_EQ(run.silence, StepOutcome::Succeeded);
    EXPECT_TRUE(run.entry.mp3Encoding.has_value());
    EXPECT_TRUE(run.warnings.isEmpty()) << run.warnings.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Tags, JoinedMp3,
    ::testing::Values(
        JoinCase{"id3v1_at_join",
                 [] {
                     return lameMp3("v1-one", {"--id3v1-only", "--tt", "One"}) +
                            lameMp3("v1-two", {"--id3v1-only", "--tt", "Two"});
                 }},
        JoinCase{"apev2_at_join",
                 [] { return lameMp3("plain", {}) + apeTag() + lameMp3("plain", {}); }},
        JoinCase{
            "id3v2_at_start_of_second_part",
            [] {
                return lameMp3("plain", {}) + lameMp3("v2-two", {"--id3v2-only", "--tt", "Two"});
            }},
        JoinCase{"lyrics3_and_id3v1_at_join",
                 [] {
                     return lameMp3("plain", {}) + lyrics3Block() + id3v1Tag("One") +
                            lameMp3("plain", {});
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

void checkAnalysedForWhatDecodes(const QString& path);

TEST(TruncatedSource, CutOffFilesAreAnalysedForWhatDecodesWithOneWarning) {
    struct Case {
        const char* name;
        QByteArray whole;
    };
    const QList<FixturePiece> book{
        {FixturePiece::Tone, 6.0}, {FixturePiece::Silence, 1.0}, {FixturePiece::Tone, 33.0}};
    const Case cases[] = {
        {"cut.mp3", lameMp3("long", {"--add-id3v2", "--tt", "Long"}, book)},
        {"cut.flac", readAll(test::fixturePath("long.flac", book, {"-c:a", "flac"}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A download that stopped half-way: the header still promises it all.
        const QString path = test::writeBytes(c.name, c.whole.left(c.whole.size() / 2));
        checkAnalysedForWhatDecodes(path);
    }
    // A FLAC whose header claims 432 hours (a damaged sample count).
    QByteArray flac = cases[1].whole;
    const quint64 claimed = 432ull * 3600 * 44100;
    flac[8 + 13] = char((uchar(flac[8 + 13]) & 0xF0) | ((claimed >> 32) & 0x0F));
    qToBigEndian(quint32(claimed & 0xFFFFFFFF), flac.data() + 8 + 14);
    SCOPED_TRACE("claims 432 hours");
    checkAnalysedForWhatDecodes(test::writeBytes("claims-432h.flac", flac));
}

// The file is planned for what decodes, and one warning says so.
void checkAnalysedForWhatDecodes(const QString& path) {
    const double decoded = decodedSeconds(path);
    const StepRun run = analyse(path);
    EXPECT_EQ(run.duration, StepOutcome::Succeeded);
    EXPECT_EQ(run.silence, StepOutcome::Succeeded);
    ASSERT_TRUE(run.entry.duration.has_value());
    EXPECT_NEAR(*run.entry.duration, decoded, 0.1);
    ASSERT_EQ(run.warnings.size(), 1) << run.warnings.join('\n').toStdString();
    EXPECT_TRUE(run.warnings[0].contains("truncated or damaged"));
}

// Tags and frames that straddle the reader's chunks are walked like any other.
TEST(Mp3Scan, LongJoinedFileIsWalkedAcrossChunks) {
    const QByteArray part = lameMp3("v1-one", {"--id3v1-only", "--tt", "One"});
    const auto single = scanMp3Frames(part);
    ASSERT_TRUE(single.has_value());
    const int parts = int(3 * 1024 * 1024 / part.size()) + 1;
    const auto joined = scanMp3File(test::writeBytes("many-parts.mp3", part.repeated(parts)));
    ASSERT_TRUE(joined.has_value());
    // The Info frame of every later part decodes as a frame of audio.
    EXPECT_EQ(joined->audioFrames, parts * (single->audioFrames + 1) - 1);
    EXPECT_DOUBLE_EQ(joined->coverage, 1.0);
}

TEST(Mp3Scan, CancellationEndsALongWalk) {
    QByteArray noise(1 << 20, '\x11');
    QBuffer buffer(&noise);
    buffer.open(QIODevice::ReadOnly);
    int asked = 0;
    EXPECT_THROW(scanMp3Stream(buffer, [&asked] { return ++asked > 0; }), JobCancelledError);
    EXPECT_EQ(asked, 1); // asked once, a few thousand steps in
}

} // namespace
} // namespace tessaly::ui
