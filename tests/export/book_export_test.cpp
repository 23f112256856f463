/*
 * These tests cover the single-file book export. An M4B is built from a four-track plan over three
 * sources of differing formats. ffprobe and TagLib then check its chapters, audio length, codec,
 * tags and cover, and a check confirms that progress never moves backwards. A flow-level test
 * cancels once progress reaches the last chapter and expects the partial file and the title folder
 * to be gone. Pure tests then cover bookChapters, the FFmetadata text with its escaping,
 * chapterAt, and how bookSegments joins stretches that continue each other.
 */
#include "tests/export/export_environment.h"
#include "tests/support/audiobook_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/export/export_book.h"
#include "ui/export/export_flow.h"
#include "ui/export/export_job.h"
#include "ui/sources/folder_preference.h"
#include "ui/sources/preference_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

using P = test::FixturePiece;

// ffprobe's JSON for the file, read independently of Tessaly's own probe.
QJsonObject ffprobe(const QString& path, const QStringList& what) {
    // ffprobe is started directly rather than through Tessaly's runner, so the check does not
    // depend on the code under test. Empty or unparsable output yields an empty object, which then
    // fails the assertions that read it.
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                              QStringLiteral("json")} +
                      what + QStringList{path});
    process.waitForFinished(30000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Three files of different kinds and formats: an M4B with tags and a cover
// (44.1 kHz), an MP3 at 22.05 kHz and a stereo WAV.
class BookExport : public ::testing::Test {
protected:
    // The services use the environment's bridge and runner. Each file's duration is probed with
    // the real runner, so the plan's end times match what FFmpeg reads rather than the nominal
    // fixture lengths.
    BookExport() {
        services.bridge = &env.bridge;
        services.runner = env.runner.get();
        test::makeAudiobookFixture(first, test::threeChapterBookPieces(),
                                   test::threeChapterBookContent());
        // The 22,050 Hz rate of this file also sets the AAC frame tolerance used in the first
        // test.
        test::makeAudioFixture(second, test::evenlyPausedPieces(2, 4), {}, 22050);
        // This is a six-second tone, stereo at 44.1 kHz as the class comment describes.
        test::makeAudioFixture(third, {{P::Tone, 6}}, {}, 44100, 2);
        for (const QString& path : {first, second, third}) {
            AudioFileEntry file;
            // The id equals the path, so a segment that names a path matches this entry.
            file.id = file.path = path;
            file.duration = test::runTask(probeDuration(*env.runner, path, ExecutionOptions{}));
            files.append(file);
        }
    }

    // This dereferences the probed optional, so it is valid only after the constructor has filled
    // files.
    double lengthOf(int file) const { return *files[file].duration; }

    // Four tracks; the second spans two files, the titles need escaping.
    QList<PlannedTrack> plan() const {
        // Track 2 takes the rest of the first file plus 5 s of the second. Track 3 takes the rest
        // of the second file, and track 4 takes all of the third. Because the ends are probed
        // lengths, no audio falls between tracks.
        return {{1, QStringLiteral("Eins = Anfang; #1"), {{first, 0, 8}}},
                {2,
                 QStringLiteral("Zwei \u2013 Stra\u00dfe"),
                 {{first, 8, lengthOf(0)}, {second, 0, 5}}},
                {3, QStringLiteral("Drei"), {{second, 5, lengthOf(1)}}},
                {4, QStringLiteral("Vier"), {{third, 0, lengthOf(2)}}}};
    }

    test::ExportEnvironment env;
    ExportServices services;
    QString first = env.path(QStringLiteral("book.m4b"));
    QString second = env.path(QStringLiteral("part two.mp3"));
    QString third = env.path(QStringLiteral("part three.wav"));
    QList<AudioFileEntry> files;
};

// The book is one file whose chapters are the plan, whose audio is the whole
// timeline, and whose tags and cover an independent reader finds.
TEST_F(BookExport, WritesOneFileWithTheChaptersTagsAndCoverOfThePlan) {
    const QList<PlannedTrack> tracks = plan();
    const QString folder = env.path(QStringLiteral("out"));
    ExportJobInput input{tracks,
                         files,
                         folder,
                         QStringLiteral("Mein H\u00f6rbuch"),
                         QStringLiteral("m4b"),
                         QStringLiteral("aac_64"),
                         4};
    QList<ExportProgress> progress;
    ExportProgressHandler onProgress = [&progress](const ExportProgress& p) { progress.append(p); };
    // The body runs through the exportTracks runner and so passes through the scheduler as a job
    // would. runTask drives it to completion.
    const bool encoded = test::runTask(env.runners->exportTracks.run(
        [&](JobContext context) { return runExportJob(input, context, services, onProgress); }));
    EXPECT_TRUE(encoded);
    // allEntries also lists hidden files, so a leftover unfinished file would break this equality.
    ASSERT_EQ(test::allEntries(folder), QStringList{QStringLiteral("Mein H\u00f6rbuch.m4b")})
        << "one file, no playlist and nothing unfinished";
    const QString book = folder + QStringLiteral("/Mein H\u00f6rbuch.m4b");

    const QJsonArray chapters =
        ffprobe(book, {QStringLiteral("-show_chapters")})[QStringLiteral("chapters")].toArray();
    ASSERT_EQ(chapters.size(), tracks.size());
    double position = 0;
    // Each chapter starts where the previous one ended. For example, track 1 spans 0–8 s, so
    // chapter 2 starts at 8 and ends at 8 plus the rest of the first file plus 5 s.
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QJsonObject chapter = chapters[i].toObject();
        const double end = position + trackDurationSeconds(tracks[i]);
        EXPECT_NEAR(chapter[QStringLiteral("start_time")].toString().toDouble(), position, 0.001);
        EXPECT_NEAR(chapter[QStringLiteral("end_time")].toString().toDouble(), end, 0.001);
        EXPECT_EQ(chapter[QStringLiteral("tags")][QStringLiteral("title")].toString(),
                  tracks[i].title);
        position = end;
    }

    const QJsonObject stream =
        ffprobe(book, {QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                       QStringLiteral("-show_entries"),
                       QStringLiteral("stream=duration,codec_name")})[QStringLiteral("streams")][0]
            .toObject();
    EXPECT_EQ(stream[QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
    // The allowance is one 1024-sample AAC frame for each of the three sources at the lowest rate:
    // 3 × 1024 / 22050 ≈ 0.139 s.
    const double oneAacFramePerFile = 3 * 1024.0 / 22050;
    EXPECT_NEAR(stream[QStringLiteral("duration")].toString().toDouble(), position,
                oneAacFramePerFile);

    // encodeName gives the local 8-bit file name that TagLib needs for the non-ASCII title.
    const QByteArray name = QFile::encodeName(book);
    TagLib::MP4::File file(name.constData());
    ASSERT_TRUE(file.isValid());
    const TagLib::MP4::ItemMap items = file.tag()->itemMap();
    // This looks up an MP4 item by its Latin-1 key and joins its string list. A missing item gives
    // an empty QString, so the EXPECT_EQs below fail instead of crashing.
    const auto text = [&items](const char* key) {
        const auto found = items.find(TagLib::String(key, TagLib::String::Latin1));
        return found == items.end()
                   ? QString()
                   : QString::fromStdString(found->second.toStringList().toString().to8Bit(true));
    };
    // \251 is the © byte that begins these iTunes-style item names.
    EXPECT_EQ(text("\251nam"), QStringLiteral("Mein H\u00f6rbuch"));
    EXPECT_EQ(text("\251alb"), QStringLiteral("Mein H\u00f6rbuch"));
    EXPECT_EQ(text("\251ART"), QStringLiteral("Jane Author")) << "the first source's tags";
    EXPECT_EQ(text("\251gen"), QStringLiteral("Audiobook"));
    EXPECT_FALSE(items.contains("trkn")) << "the book has no track number";
    ASSERT_TRUE(items.contains("covr"));
    const TagLib::MP4::CoverArtList covers = items["covr"].toCoverArtList();
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers.front().format(), TagLib::MP4::CoverArt::PNG);
    EXPECT_TRUE(covers.front().data().startsWith("\x89PNG"));

    ASSERT_FALSE(progress.isEmpty());
    int chapter = 0;
    // Every report describes the one file and all four tracks. The current track number may only
    // rise, because it follows the encoded position through the chapters.
    for (const ExportProgress& p : progress) {
        EXPECT_TRUE(p.singleFile);
        EXPECT_EQ(p.totalTracks, 4);
        EXPECT_EQ(p.outputFileName, QStringLiteral("Mein H\u00f6rbuch.m4b"));
        EXPECT_GE(p.currentTrackNumber, chapter) << "progress follows the encoded time";
        chapter = p.currentTrackNumber;
    }
    EXPECT_EQ(progress.last().finishedTracks, 4);
}

// Cancelling while the book is encoded removes the unfinished file and the
// empty title folder.
TEST_F(BookExport, CancellingRemovesThePartialFile) {
    // The third file is remade as 240 s of tone so the encode lasts long enough to be cancelled.
    // Its duration is then re-probed so that plan() covers the new length.
    test::makeAudioFixture(third, {{P::Tone, 240}}, {}, 44100, 2);
    files[2].duration = test::runTask(probeDuration(*env.runner, third, ExecutionOptions{}));
    // A real settings store and a chooser that answers "out" give the flow a destination without
    // showing a dialog.
    SettingsPreferenceStore store{env.path(QStringLiteral("prefs.ini"))};
    FolderPreference preference{exportFolderPreference(&store, &env.bridge)};
    test::ScriptedChooser chooser;
    chooser.answer = env.path(QStringLiteral("out"));
    QDir().mkpath(*chooser.answer);
    TrackExportFlow flow(services, env.runners->exportTracks, preference, chooser);
    std::optional<ExportCancelOutcome> outcome;
    // Once progress reports the fourth chapter, the cancel is posted through a zero timer. It
    // therefore runs from the event loop after this changed handler returns, not inside it.
    // Checking outcome prevents a second cancel.
    QObject::connect(&flow, &TrackExportFlow::changed, [&] {
        const auto& p = flow.exportProgress();
        if (!outcome && p && p->currentTrackNumber >= 4)
            QTimer::singleShot(0, &flow, [&] {
                if (!outcome)
                    outcome = flow.cancelTrackExport();
            });
    });
    test::LogRecorder log;
    // analysisReady reports a finished analysis, so the flow lets the export start.
    test::runTask(flow.handleTrackExport(ExportRequest{
        files, plan(), QStringLiteral("Book"),
        ExportChoice{QStringLiteral("m4b"), QStringLiteral("aac_64")}, &test::analysisReady}));

    // If the export ends before progress reaches the fourth chapter, no cancel ran and outcome
    // stays empty.
    ASSERT_TRUE(outcome) << "the progress reached the last chapter";
    EXPECT_TRUE(outcome->singleFile);
    // A cancelled single-file export keeps no tracks.
    EXPECT_EQ(outcome->keptTracks, 0);
    // A cancel must not be logged as an error; the joined error lines appear in the failure
    // message.
    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty())
        << log.at(LogLevel::Error).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("out/Book"))))
        << test::allEntries(env.path(QStringLiteral("out/Book"))).join(", ").toStdString();
}

// Chapter bounds are in milliseconds, summed over each track's segments. Track 2 is 0.5 + 3.25 s,
// so it runs from 1500 to 5250. Titles lose their outer spaces, and in the metadata text =, ;, #,
// backslash and newline are each escaped with a backslash.
TEST(BookChapters, FollowThePlanAndEscapeTheirTitles) {
    const QList<PlannedTrack> tracks = {
        {1, QStringLiteral(" A=b;c#d\\e "), {{"x", 0, 1.5}}},
        {2, QStringLiteral("Zwei\nZeilen"), {{"x", 1.5, 2}, {"y", 0, 3.25}}}};
    const QList<BookChapter> chapters = bookChapters(tracks);
    EXPECT_EQ(chapters, (QList<BookChapter>{{0, 1500, QStringLiteral("A=b;c#d\\e")},
                                            {1500, 5250, QStringLiteral("Zwei\nZeilen")}}));
    EXPECT_EQ(chapterMetadataFile(chapters),
              QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\n"
                         "title=A\\=b\\;c\\#d\\\\e\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\n"
                         "END=5250\ntitle=Zwei\\\nZeilen\n"));
    // chapterAt takes seconds. 1.49 s is still chapter 0, 1.5 s starts chapter 1, and any time
    // past the end stays in the last chapter.
    EXPECT_EQ(chapterAt(chapters, 0), 0);
    EXPECT_EQ(chapterAt(chapters, 1.49), 0);
    EXPECT_EQ(chapterAt(chapters, 1.5), 1);
    EXPECT_EQ(chapterAt(chapters, 99), 1);
}

// Stretches that continue one another in a file are read as one.
TEST(BookSegments, JoinContinuingStretchesOfAFile) {
    // x 0–10 and x 10–20 join across tracks into x 0–20, and y 0–5 and y 5–9 join into y 0–9. y
    // 12–15 stays separate because of the gap from 9 to 12.
    const QList<PlannedTrack> tracks = {{1, "a", {{"x", 0, 10}}},
                                        {2, "b", {{"x", 10, 20}, {"y", 0, 5}}},
                                        {3, "c", {{"y", 5, 9}, {"y", 12, 15}}}};
    EXPECT_EQ(bookSegments(tracks),
              (QList<SourceSegment>{{"x", 0, 20}, {"y", 0, 9}, {"y", 12, 15}}));
}

} // namespace
