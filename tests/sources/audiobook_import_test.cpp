/*
 * Probes real files made by the audiobook fixture and by FFmpeg. It checks the measured codec,
 * sample rate, length and chapters, and that track planning cuts at chapter marks. It also covers
 * counting a raw ADTS stream's length frame by frame, and reading chapter marks out of FFmpeg's
 * text description of an input.
 */
#include "tests/sources/sources_test_support.h"
#include "tests/support/audiobook_fixture.h"
#include "tests/support/run_task.h"
#include "ui/planning/track_planner.h"
#include "ui/sources/adts_duration.h"
#include "ui/sources/chapter_marks.h"
#include "ui/sources/media_probe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

using test::runTask;

// The three-chapter M4B, made once for the whole binary.
QString threeChapterBook() {
    // Static, so the folder and the M4B outlive each test. Later tests build sibling files from
    // this path.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("The_Book.m4b"));
    // The fixture is built only on first use. Later calls reuse the file already on disk.
    if (!QFile::exists(path))
        test::makeAudiobookFixture(path, test::threeChapterBookPieces(),
                                   test::threeChapterBookContent());
    return path;
}

// Runs both steps of the duration job on a fresh entry for the file.
AudioFileEntry probed(const QString& path) {
    auto bridge = test::makeBackendBridge();
    FfmpegRunner runner(*bridge);
    AudioFileEntry entry;
    entry.id = QStringLiteral("audio-import-1");
    entry.path = path;
    // The update ignores the id and applies each change to the local entry, so the duration step
    // runs on what the stream step left.
    const EntryUpdater update = [&entry](const QString&, auto change) { entry = change(entry); };
    // Cancellation check that never asks the steps to stop.
    const auto never = [] { return false; };
    // Runs in pipeline order. Only the duration step's outcome is asserted.
    runTask(runStreamStep(runner, entry, update, {}, never));
    EXPECT_EQ(runTask(runDurationStep(runner, entry, update, {}, never)), StepOutcome::Succeeded);
    return entry;
}

void expectThreeChapters(const QList<SourceChapter>& chapters) {
    const QList<test::FixtureChapter> expected = test::threeChapterBookContent().chapters;
    ASSERT_EQ(chapters.size(), expected.size());
    // Each chapter must match the fixture to within 0.01 s. The index is printed on failure.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(chapters[i].start, expected[i].start, 0.01) << i;
        EXPECT_NEAR(chapters[i].end, expected[i].end, 0.01) << i;
        EXPECT_EQ(chapters[i].title, expected[i].title) << i;
    }
}

TEST(AudiobookImport, AnM4bIsMeasuredWithItsChaptersAndCutAtThem) {
    const AudioFileEntry book = probed(threeChapterBook());
    EXPECT_EQ(book.codecName, QStringLiteral("aac"));
    EXPECT_EQ(book.sampleRateHz, 44100);
    ASSERT_TRUE(book.duration.has_value());
    // Allowed to be within 0.1 s of 24 s, because it is measured from the container.
    EXPECT_NEAR(*book.duration, 24.0, 0.1);
    expectThreeChapters(book.chapters);

    TrackPlanInput input;
    input.files = {book};
    input.title = QStringLiteral("The Book");
    input.cutAtChapters = true;
    // With cutAtChapters set, the planner makes one track per chapter and numbers their titles
    // "01", "02", "03".
    const TrackPlan plan = planTracks(input);
    ASSERT_EQ(plan.tracks.size(), 3);
    EXPECT_EQ(plan.tracks[0].title, QStringLiteral("01 Opening"));
    EXPECT_EQ(plan.tracks[1].title, QStringLiteral("02 Der Weg: Teil 2"));
    EXPECT_EQ(plan.tracks[2].title, QStringLiteral("03 Finale"));
    // The second track begins 8 s into the file, where the second chapter starts.
    EXPECT_NEAR(plan.tracks[1].sourceSegments[0].start, 8.0, 0.01);
    // The last track ends exactly at the measured duration, not at a rounded chapter end.
    EXPECT_EQ(plan.tracks[2].sourceSegments[0].end, *book.duration);
}

// FFmpeg lists the chapters of other containers the same way: an MP3 with
// ID3 CHAP frames. A raw AAC stream has none, and its length is exact.
TEST(AudiobookImport, ChaptersOfAnMp3AndARawAacStream) {
    const QString book = threeChapterBook();
    const QString mp3 = book + QStringLiteral(".chapters.mp3");
    const QString aac = book + QStringLiteral(".raw.aac");
    // Re-encoded to MP3 with only the audio mapped, and expected to keep all three chapters.
    ASSERT_EQ(test::runFfmpeg({"-i", book, "-map", "0:a", "-c:a", "libmp3lame", mp3}), 0);
    // Copies the AAC frames into ADTS without re-encoding.
    ASSERT_EQ(test::runFfmpeg({"-i", book, "-map", "0:a", "-c:a", "copy", "-f", "adts", aac}), 0);

    expectThreeChapters(probed(mp3).chapters);
    const AudioFileEntry raw = probed(aac);
    EXPECT_EQ(raw.codecName, QStringLiteral("aac"));
    EXPECT_TRUE(raw.chapters.isEmpty());
    // Counted from the frames (FFmpeg's bitrate estimate says about 23.5 s);
    // the stream keeps the encoder's priming frame the M4B's edit list hid.
    ASSERT_TRUE(raw.duration.has_value());
    // One AAC frame holds 1024 samples, which is about 0.0232 s at 44100 Hz. The expected length
    // is therefore about 24.023 s, within 0.025 s.
    EXPECT_NEAR(*raw.duration, 24.0 + 1024.0 / 44100, 0.025);
}

// The frame count skips an ID3v2 tag in front, leaves out a frame cut off at
// the end, and gives nothing for data that is no ADTS stream.
TEST(AdtsDuration, CountsWholeFramesBehindATag) {
    const QString book = threeChapterBook();
    const QString plain = book + QStringLiteral(".plain.aac");
    const QString tagged = book + QStringLiteral(".tagged.aac");
    ASSERT_EQ(test::runFfmpeg({"-i", book, "-map", "0:a", "-c:a", "copy", "-f", "adts", plain}), 0);
    // The same stream with an ID3v2 tag in front, which must not change the frame count.
    ASSERT_EQ(test::runFfmpeg({"-i", book, "-map", "0:a", "-c:a", "copy", "-f", "adts",
                               "-write_id3v2", "1", "-metadata", "artist=Jane Author", tagged}),
              0);
    const std::optional<double> whole = countAdtsDuration(plain, {});
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(countAdtsDuration(tagged, {}), whole);

    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Dropping the last 3 bytes cuts the final frame short. That frame is left out, so the length
    // falls by exactly one frame, 1024/44100 s.
    const QString cut = test::writeBytes(QStringLiteral("cut.aac"), bytes.left(bytes.size() - 3));
    const std::optional<double> shorter = countAdtsDuration(cut, {});
    ASSERT_TRUE(shorter.has_value());
    EXPECT_NEAR(*whole - *shorter, 1024.0 / 44100, 1e-9);

    // Text, an MP4 file, and a stop request all give no duration, with no exception.
    EXPECT_FALSE(countAdtsDuration(test::writeBytes(QStringLiteral("text.aac"), "no audio\n"), {}));
    EXPECT_FALSE(countAdtsDuration(book, {})) << "an MP4 file is no ADTS stream";
    EXPECT_FALSE(countAdtsDuration(plain, [] { return true; })) << "stopped";
}

// name labels the case in a failure message.
struct ChapterTextCase {
    const char* name;
    QString text;
    QList<SourceChapter> expected;
};

TEST(ChapterMarks, ReadFromFfmpegsDescriptionOfTheInput) {
    const QString header =
        QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'x.m4b':\n"
                       "  Metadata:\n"
                       "    title           : The Book\n"
                       "  Duration: 00:00:30.00, start: 0.000000, bitrate: 67 kb/s\n");
    const QString stream = QStringLiteral(
        "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp\n"
        "    Metadata:\n"
        "      title           : Not a chapter\n");
    // A missing Chapters section gives nothing, even when a stream has a title. CRLF line endings
    // are read, and titles are trimmed. A missing or blank title gives "", and keys such as
    // language are ignored. A chapter whose start is not a number is dropped while later ones
    // remain.
    const QList<ChapterTextCase> cases{
        {"none", header + stream, {}},
        {"named_unnamed_and_other_keys",
         header +
             QStringLiteral("  Chapters:\r\n"
                            "    Chapter #0:0: start 0.000000, end 10.500000\r\n"
                            "      Metadata:\r\n"
                            "        title           : Kapitel 1: Über Bäume \r\n"
                            "    Chapter #0:1: start 10.500000, end 20.000000\r\n"
                            "      Metadata:\r\n"
                            "        language        : eng\r\n"
                            "    Chapter #0:2: start 20.000000, end 30.000000\r\n"
                            "      Metadata:\r\n"
                            "        title           : \r\n") +
             stream,
         {{0, 10.5, "Kapitel 1: Über Bäume"}, {10.5, 20, ""}, {20, 30, ""}}},
        {"times_that_are_no_numbers_are_skipped",
         QStringLiteral("  Chapters:\n"
                        "    Chapter #0:0: start 0.0.0, end 5.000000\n"
                        "      Metadata:\n"
                        "        title           : Broken\n"
                        "    Chapter #0:1: start 5.000000, end 9.000000\n") +
             stream,
         {{5, 9, ""}}},
    };
    for (const ChapterTextCase& c : cases)
        EXPECT_EQ(parseProbeChapters(c.text), c.expected) << c.name;
}

} // namespace
} // namespace tessaly::ui
