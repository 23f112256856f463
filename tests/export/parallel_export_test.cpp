/*
 * Checks that writing tracks several at a time gives the same result as writing them one at a
 * time, and how cancellation and a failure behave while several FFmpeg runs are active. The
 * fixture makes a tagged MP3 and an untagged WAV whose lengths scale with a tone length, plans six
 * tracks over them, and builds flows that answer the folder dialog with out. Helpers read the
 * Book.m3u8 playlist and list the test process's live child processes from /proc. The last test
 * covers trackPositionRanges.
 */
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "ui/export/export_flow.h"
#include "ui/export/export_job.h"
#include "ui/export/formats/export_formats.h"
#include "ui/sources/folder_preference.h"
#include "ui/sources/preference_store.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

using P = test::FixturePiece;

// The file names the folder's playlist "Book.m3u8" lists, in its order.
QStringList playlistOf(const QString& folder) {
    // A missing playlist returns a single "(no playlist)" entry, so the comparison fails with a
    // readable value.
    QFile file(folder + QStringLiteral("/Book.m3u8"));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no playlist)")};
    QStringList names;
    // Empty lines and lines starting with '#' are skipped, leaving only the listed file names in
    // file order.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'#'))
            names.append(line);
    return names;
}

// The names of this process's children that still exist (FFmpeg among them).
QStringList childProcesses() {
    QStringList names;
    const QString parent = QString::number(::getpid());
    // Every directory in /proc is tried. Entries whose stat file can't be opened are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …; the name may hold spaces, so split after ')'.
        const QString text = QString::fromUtf8(stat.readAll());
        // The last ')' is used because a process name may itself contain ')' or spaces. For "123
        // (a b) S 456 …", the text after ") " splits into S, 456 and so on, so rest[1] is the
        // parent pid.
        const qsizetype close = text.lastIndexOf(u')');
        const QStringList rest = text.mid(close + 2).split(u' ');
        if (rest.size() > 1 && rest[1] == parent)
            names.append(text.mid(text.indexOf(u'(') + 1, close - text.indexOf(u'(') - 1));
    }
    return names;
}

class ParallelExport : public ::testing::Test {
protected:
    ParallelExport() {
        services.bridge = &env.bridge;
        services.runner = env.runner.get();
        FfmpegRunner* runner = env.runner.get();
        services.probeStream = [runner](QString path, ExecutionOptions options) {
            return probeStream(*runner, path, options);
        };
    }

    // A tagged MP3 and an untagged WAV; `toneSeconds` sets how long each
    // track takes to encode.
    void makeSources(double toneSeconds) {
        // Both lengths are measured after the files are made, and plan() uses them as the end
        // points of the last stretch of each file.
        test::makeAudioFixture(
            a, test::evenlyPausedPieces(5, toneSeconds - 1),
            {QStringLiteral("-metadata"), QStringLiteral("artist=The Narrator")});
        test::makeAudioFixture(b, {{P::Tone, 2 * toneSeconds}});
        lengthA = durationOf(a);
        lengthB = durationOf(b);
    }

    // Five tracks of the MP3, one spanning both files, one of the WAV.
    QList<PlannedTrack> plan(double toneSeconds) const {
        QList<PlannedTrack> tracks;
        // With toneSeconds 4, tracks 1 to 4 are a's 0–4, 4–8, 8–12 and 12–16 s.
        for (int i = 0; i < 4; ++i)
            tracks.append({i + 1,
                           QStringLiteral("%1 Book").arg(i + 1, 2, 10, QLatin1Char('0')),
                           {{a, i * toneSeconds, (i + 1) * toneSeconds}}});
        // Track 5 runs from 16 s to the end of a and adds b's first second. Track 6 takes b from 1
        // s to its end.
        tracks.append({5, QStringLiteral("05 Book"), {{a, 4 * toneSeconds, lengthA}, {b, 0, 1}}});
        tracks.append({6, QStringLiteral("06 Book"), {{b, 1, lengthB}}});
        return tracks;
    }

    QList<AudioFileEntry> files() const {
        return {test::sourceEntry(a, lengthA), test::sourceEntry(b, lengthB)};
    }

    double durationOf(const QString& path) {
        return test::runTask(probeDuration(*env.runner, path, ExecutionOptions{}));
    }

    QJsonObject metadataOf(const QString& path) {
        return test::runTask(env.bridge.invoke(QStringLiteral("read_audio_metadata"),
                                               QJsonObject{{QStringLiteral("path"), path}}))
            .toObject();
    }

    // The flow of the window or the CLI, answering the folder dialog.
    std::unique_ptr<TrackExportFlow> makeFlow(int parallelTracks) {
        // The flow gets the parallel track count before any export starts. The chooser answers
        // out, which is created here, so the title folder becomes out/Book.
        auto flow = std::make_unique<TrackExportFlow>(services, env.runners->exportTracks,
                                                      preference, chooser);
        flow->setParallelTracks(parallelTracks);
        chooser.answer = env.path(QStringLiteral("out"));
        QDir().mkpath(*chooser.answer);
        return flow;
    }

    ExportRequest request(QList<PlannedTrack> tracks, const QString& format,
                          const QString& preset) {
        return ExportRequest{files(), std::move(tracks), QStringLiteral("Book"),
                             ExportChoice{format, preset}, &test::analysisReady};
    }

    test::ExportEnvironment env;
    // Default member initialisers run in declaration order after env, so store and preference can
    // use env's path and bridge.
    SettingsPreferenceStore store{env.path(QStringLiteral("prefs.ini"))};
    FolderPreference preference{exportFolderPreference(&store, &env.bridge)};
    test::ScriptedChooser chooser;
    ExportServices services;
    QString a = env.path(QStringLiteral("a.mp3"));
    QString b = env.path(QStringLiteral("b.wav"));
    double lengthA = 0;
    double lengthB = 0;
};

struct FormatCase {
    const char* format;
    const char* preset;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format; }
};

class ParallelFormats : public ParallelExport, public ::testing::WithParamInterface<FormatCase> {};

// Written four at a time, the tracks are the files written one at a time:
// the same names, lengths and tags; progress counts the finished tracks and
// names the ones being written.
TEST_P(ParallelFormats, GivesTheSameFilesAsOneAtATime) {
    const QString format = QString::fromLatin1(GetParam().format);
    const QString preset = QString::fromLatin1(GetParam().preset);
    constexpr double kTone = 4;
    makeSources(kTone);
    const QList<PlannedTrack> tracks = plan(kTone);
    // Each run writes into its own folder, out1 or out4, by calling runExportJob directly with
    // parallelTracks in its input and a handler that appends every progress snapshot.
    const auto exportWith = [&](int parallelTracks, QList<ExportProgress>* progress) {
        const QString folder = env.path(QStringLiteral("out%1").arg(parallelTracks));
        ExportJobInput input{tracks, files(), folder,        QStringLiteral("Book"),
                             format, preset,  parallelTracks};
        ExportProgressHandler onProgress = [progress](const ExportProgress& p) {
            progress->append(p);
        };
        test::runTask(env.runners->exportTracks.run([&](JobContext context) {
            return runExportJob(input, context, services, onProgress);
        }));
        return folder;
    };
    QList<ExportProgress> oneAtATime;
    QList<ExportProgress> fourAtATime;
    const QString sequential = exportWith(1, &oneAtATime);
    const QString parallel = exportWith(4, &fourAtATime);

    QStringList expected;
    for (const auto& track : tracks)
        expected.append(track.title + u'.' + fileExtensionOf(format));
    // The playlist is compared before sorting, so the check covers plan order. The expected names
    // are then sorted to compare with the directory listings.
    EXPECT_EQ(playlistOf(parallel), expected) << "the playlist lists every track in order";
    expected.sort();
    ASSERT_EQ(test::allEntries(sequential), expected + QStringList{QStringLiteral("Book.m3u8")});
    ASSERT_EQ(test::allEntries(parallel), expected + QStringList{QStringLiteral("Book.m3u8")});
    for (const QString& name : expected) {
        const QString one = sequential + u'/' + name;
        const QString four = parallel + u'/' + name;
        // The durations must be exactly equal, not merely close: writing in parallel must not
        // change any track.
        EXPECT_DOUBLE_EQ(durationOf(four), durationOf(one)) << name.toStdString();
        EXPECT_EQ(metadataOf(four), metadataOf(one)) << name.toStdString();
    }

    qsizetype mostAtOnce = 0;
    int finished = 0;
    // writingPositions are 1-based indexes into tracks. For each snapshot, the file names must
    // match those tracks, the current track must be the first one being written, and the finished
    // count must never go down.
    for (const ExportProgress& p : fourAtATime) {
        mostAtOnce = std::max(mostAtOnce, p.writingPositions.size());
        EXPECT_GE(p.finishedTracks, finished) << "finished tracks only ever grow";
        finished = p.finishedTracks;
        ASSERT_EQ(p.writingFileNames.size(), p.writingPositions.size());
        for (qsizetype i = 0; i < p.writingPositions.size(); ++i)
            EXPECT_EQ(p.writingFileNames[i],
                      tracks[p.writingPositions[i] - 1].title + u'.' + fileExtensionOf(format));
        if (!p.writingPositions.isEmpty()) {
            EXPECT_EQ(p.currentTrackNumber, p.writingPositions.first());
            EXPECT_EQ(p.outputFileName, p.writingFileNames.first());
        }
    }
    // At least one snapshot shows more than one track being written at once, and none shows more
    // than the four allowed. All six tracks finish.
    EXPECT_GT(mostAtOnce, 1) << "tracks were written at the same time";
    EXPECT_LE(mostAtOnce, 4);
    EXPECT_EQ(finished, 6);
    for (const ExportProgress& p : oneAtATime)
        EXPECT_LE(p.writingPositions.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ParallelFormats,
                         ::testing::Values(FormatCase{"mp3", "vbr_standard"},
                                           FormatCase{"opus", "opus_64"},
                                           FormatCase{"flac", "lossless"}),
                         [](const auto& info) { return std::string(info.param.format); });

// Cancelling while tracks are written three at a time stops every FFmpeg; the tracks
// finished before stay whole and nothing unfinished is left.
TEST_F(ParallelExport, CancellingStopsEveryFfmpegAndKeepsFinishedTracks) {
    // Tracks of 16 s are long enough that cancellation arrives while some are still being encoded.
    constexpr double kTone = 16;
    makeSources(kTone);
    const QList<PlannedTrack> tracks = plan(kTone);
    auto flow = makeFlow(3);
    std::optional<ExportCancelOutcome> outcome;
    QObject::connect(flow.get(), &TrackExportFlow::changed, [&] {
        const auto& p = flow->exportProgress();
        // Cancellation is scheduled once a track has finished and another is still being written.
        // singleShot(0) runs it later from the event loop, outside the changed handler. The
        // outcome check keeps it to a single call.
        if (!outcome && p && p->finishedTracks >= 1 && !p->writingPositions.isEmpty())
            QTimer::singleShot(0, flow.get(), [&] {
                if (!outcome)
                    outcome = flow->cancelTrackExport();
            });
    });
    test::LogRecorder log;
    test::runTask(flow->handleTrackExport(
        request(tracks, QStringLiteral("opus"), QStringLiteral("opus_64"))));

    // The /proc scan runs after the task completes. Any FFmpeg still alive would appear as a
    // child.
    EXPECT_EQ(childProcesses(), QStringList{}) << "no FFmpeg outlives the export";
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty())
        << log.at(LogLevel::Error).join('\n').toStdString();
    EXPECT_FALSE(flow->exportRunning());
    const QString folder = env.path(QStringLiteral("out/Book"));
    QStringList kept = test::allEntries(folder);
    // The playlist has to be there, and it is removed from the list so only track files are
    // counted against keptTracks.
    ASSERT_TRUE(kept.removeOne(QStringLiteral("Book.m3u8"))) << "the kept tracks have a playlist";
    EXPECT_EQ(int(kept.size()), outcome->keptTracks) << kept.join(", ").toStdString();
    QStringList keptInPlanOrder;
    for (const PlannedTrack& track : tracks)
        if (kept.contains(track.title + QStringLiteral(".opus")))
            keptInPlanOrder.append(track.title + QStringLiteral(".opus"));
    EXPECT_EQ(playlistOf(folder), keptInPlanOrder) << "the playlist lists the kept tracks only";
    EXPECT_GE(kept.size(), 1);
    EXPECT_LT(kept.size(), tracks.size());
    for (const QString& name : kept) {
        // Per the assertion, an unfinished file would start with '.', so none may remain.
        EXPECT_FALSE(name.startsWith(u'.'))
            << "an unfinished file was left: " << name.toStdString();
        const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const PlannedTrack& t) {
            return t.title + QStringLiteral(".opus") == name;
        });
        ASSERT_NE(track, tracks.end()) << name.toStdString();
        // Each kept file has its planned length within 0.05 s, which shows it was finished and not
        // cut short.
        EXPECT_NEAR(durationOf(folder + u'/' + name), trackDurationSeconds(*track), 0.05)
            << name.toStdString();
    }
}

// Track 2 fails while tracks 1 and 3 are written: track 1 is finished and
// stays, track 3 is stopped, no later track starts, and the failure is the
// one writing the tracks one at a time reports.
TEST_F(ParallelExport, FirstFailureStopsTheRestAndKeepsTheTracksBeforeIt) {
    constexpr double kTone = 12;
    makeSources(kTone);
    QList<PlannedTrack> tracks = plan(kTone);
    // Track 2 now reads a file that does not exist, so it fails while tracks 1 and 3 run alongside
    // it with three at a time.
    tracks[1].sourceSegments = {{env.path(QStringLiteral("gone.wav")), 0, kTone}};
    auto flow = makeFlow(3);
    test::LogRecorder log;
    test::runTask(flow->handleTrackExport(
        request(tracks, QStringLiteral("mp3"), QStringLiteral("vbr_standard"))));

    EXPECT_EQ(childProcesses(), QStringList{});
    const QStringList errors = log.at(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    // The error names track 2 and opens with its copy attempt, as a one-at-a-time export reports
    // it.
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("Error exporting tracks: Failed to create track 2. Copy attempt: ")))
        << errors[0].toStdString();
    const QString folder = env.path(QStringLiteral("out/Book"));
    // Only track 1 and the playlist remain: track 3 was stopped and removed, and tracks 4 to 6
    // never started.
    EXPECT_EQ(test::allEntries(folder),
              (QStringList{QStringLiteral("01 Book.mp3"), QStringLiteral("Book.m3u8")}));
    EXPECT_EQ(playlistOf(folder), QStringList{QStringLiteral("01 Book.mp3")});
    EXPECT_NEAR(durationOf(folder + QStringLiteral("/01 Book.mp3")), kTone, 0.05);
}

TEST(TrackPositionRanges, JoinsRunsOfNeighbours) {
    EXPECT_EQ(trackPositionRanges({}), QString());
    EXPECT_EQ(trackPositionRanges({4}), QStringLiteral("4"));
    // Runs of consecutive positions become first–last with an en dash, and runs are joined by ",
    // ". An empty list gives an empty string.
    EXPECT_EQ(trackPositionRanges({3, 4, 5, 7, 9, 10}), QStringLiteral("3\u20135, 7, 9\u201310"));
}

} // namespace
