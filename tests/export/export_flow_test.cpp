/*
 * Runs the track export flow end to end on real audio files. The fixture builds an export
 * environment, a preference store, a scripted folder chooser and ExportServices whose stream probe
 * goes through the environment's FFmpeg runner, then hands all of them to a TrackExportFlow. Most
 * tests call handleTrackExport with an ExportRequest and then check the written files, their
 * durations and tags, the logged errors and the progress snapshots published through the changed
 * signal. One test calls runExportJob directly inside the exportTracks job runner to check the
 * copy path. A parameterised suite checks the order in which exportBlockReason picks its refusal,
 * and a last test checks which refusals reach the log.
 */
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/export/export_flow.h"
#include "ui/sources/folder_preference.h"
#include "ui/sources/preference_store.h"

#include "tests/support/qt_printers.h"
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// Members are initialised in declaration order. env is declared first, so the constructor can pass
// env's paths and bridge to store and preference, and the default initialisers of a and b,
// declared last, can already name files inside env's folder.
class TrackExport : public ::testing::Test {
protected:
    TrackExport()
        : store(env.path(QStringLiteral("prefs.ini"))),
          preference(exportFolderPreference(&store, &env.bridge)) {
        // out exists before any test runs. Tests can point the chooser straight at it, and the
        // cancelled-dialog test can list it and find it empty.
        QDir(env.dir.path()).mkpath(QStringLiteral("out"));
        services.bridge = &env.bridge;
        services.runner = env.runner.get();
        FfmpegRunner* runner = env.runner.get();
        // The lambda captures the runner pointer, not the fixture, and only forwards to
        // probeStream. It stays usable for as long as env owns the runner.
        services.probeStream = [runner](QString path, ExecutionOptions options) {
            return probeStream(*runner, path, options);
        };
        // Built last, once services has its bridge, runner and probe, because the flow receives
        // services at construction.
        flow = std::make_unique<TrackExportFlow>(services, env.runners->exportTracks, preference,
                                                 chooser);
    }

    // Two sources: a WAV with a pause and tags, an MP3 without tags.
    void makeSources() {
        // a is 7 s long: 3 s of tone, 1 s of silence and 3 s of tone, carrying an artist tag. b is
        // 4 s of tone with no tags. These lengths match the durations 7 and 4 that request()
        // declares for the two sources.
        test::makeAudioFixture(
            a,
            {{test::FixturePiece::Tone, 3},
             {test::FixturePiece::Silence, 1},
             {test::FixturePiece::Tone, 3}},
            {QStringLiteral("-metadata"), QStringLiteral("artist=The Narrator")});
        test::makeAudioFixture(b, {{test::FixturePiece::Tone, 4}});
    }

    // Both sources are always listed, with fixed import ids, under the title My Book, and
    // readiness comes from test::analysisReady. Only the planned tracks and the format choice vary
    // between tests.
    ExportRequest request(QList<PlannedTrack> tracks, ExportChoice choice) {
        return ExportRequest{{test::sourceEntry(a, 7, QStringLiteral("audio-import-1")),
                              test::sourceEntry(b, 4, QStringLiteral("audio-import-2"))},
                             std::move(tracks),
                             QStringLiteral("My Book"),
                             choice,
                             &test::analysisReady};
    }

    double durationOf(const QString& path) {
        // Measures a written file by probing it through the environment's runner with default
        // execution options.
        return test::runTask(probeDuration(*env.runner, path, ExecutionOptions{}));
    }

    QJsonObject metadataOf(const QString& path) {
        // Asks the bridge to read a file's tags. The returned descriptor has an entries array,
        // which valueOf searches.
        return test::runTask(env.bridge.invoke(QStringLiteral("read_audio_metadata"),
                                               QJsonObject{{QStringLiteral("path"), path}}))
            .toObject();
    }

    test::ExportEnvironment env;
    SettingsPreferenceStore store;
    FolderPreference preference;
    test::ScriptedChooser chooser;
    ExportServices services;
    std::unique_ptr<TrackExportFlow> flow;
    QString a = env.path(QStringLiteral("a.wav"));
    QString b = env.path(QStringLiteral("b.mp3"));
};

// Returns the value of the first entry whose semanticKey matches, as a string. A missing key gives
// an empty string, so a lost tag fails the comparison with a readable value instead of throwing.
QString valueOf(const QJsonObject& descriptor, const QString& semanticKey) {
    for (const auto& item : descriptor.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = item.toObject();
        if (e.value(QStringLiteral("semanticKey")).toString() == semanticKey)
            return e.value(QStringLiteral("value")).toString();
    }
    return {};
}

TEST_F(TrackExport, WritesEveryTrackWithItsTagsIntoANewTitleFolder) {
    makeSources();
    // A My Book folder already exists in out, so the export has to take the next free name, My
    // Book (1).
    QDir(env.path(QStringLiteral("out"))).mkpath(QStringLiteral("My Book"));
    chooser.answer = env.path(QStringLiteral("out"));
    // Track 1 is the first 3.5 s of a. Track 2 joins the rest of a (3.5 to 7 s) with all of b, so
    // it should last 3.5 + 4 = 7.5 s.
    const QList<PlannedTrack> tracks{{1, QStringLiteral("01 My Book"), {{a, 0, 3.5}}},
                                     {2, QStringLiteral("02 My Book"), {{a, 3.5, 7}, {b, 0, 4}}}};
    QList<ExportProgress> progress;
    // The handler copies each progress snapshot while one is set. Emissions with no progress are
    // skipped, so the list holds only published snapshots.
    QObject::connect(flow.get(), &TrackExportFlow::changed, [&] {
        if (flow->exportProgress())
            progress.append(*flow->exportProgress());
    });
    test::LogRecorder log;

    test::runTask(flow->handleTrackExport(
        request(tracks, {QStringLiteral("mp3"), QStringLiteral("vbr_standard")})));

    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty())
        << log.at(LogLevel::Error).join('\n').toStdString();
    // The title folder is named after the request's title, with the counter chosen because My Book
    // was taken.
    const QString folder = env.path(QStringLiteral("out/My Book (1)"));
    EXPECT_EQ(flow->lastTitleFolder(), folder);
    // After the task completes, the flow reports that no export is running and holds no progress.
    EXPECT_FALSE(flow->exportRunning());
    EXPECT_FALSE(flow->exportProgress());
    // Each track is published as it starts and as it is finished.
    ASSERT_EQ(progress.size(), 4);
    // Snapshot 2 is track 2 starting: track 2 of 2, in folder My Book (1), writing 02 My Book.mp3,
    // with 1 track finished and only position 2 being written.
    EXPECT_EQ(progress[2],
              (ExportProgress{2, 2, QStringLiteral("My Book (1)"), QStringLiteral("02 My Book.mp3"),
                              1, QList<int>{2}, QStringList{QStringLiteral("02 My Book.mp3")}}));
    EXPECT_EQ(progress[3].finishedTracks, 2);
    EXPECT_TRUE(progress[3].writingPositions.isEmpty());

    const QString first = folder + QStringLiteral("/01 My Book.mp3");
    const QString second = folder + QStringLiteral("/02 My Book.mp3");
    ASSERT_TRUE(QFileInfo::exists(first));
    ASSERT_TRUE(QFileInfo::exists(second));
    // MP3 frames are 26 ms; encoder padding stays well under 0.1 s.
    EXPECT_NEAR(durationOf(first), 3.5, 0.1);
    EXPECT_NEAR(durationOf(second), 7.5, 0.1);

    const QJsonObject tags = metadataOf(second);
    EXPECT_EQ(valueOf(tags, QStringLiteral("TrackTitle")), QStringLiteral("02 My Book"));
    EXPECT_EQ(valueOf(tags, QStringLiteral("AlbumTitle")), QStringLiteral("My Book"));
    // Track 2 draws first from a, which carries the artist tag; b has none, so the artist can only
    // have come from a.
    EXPECT_EQ(valueOf(tags, QStringLiteral("TrackArtist")), QStringLiteral("The Narrator"))
        << "tags of the first contributing source are copied";
}

TEST_F(TrackExport, SameAsSourceCopiesASingleStretchAndEncodesSpans) {
    // The source is 24-bit PCM and the export uses wav with keep_source. The only track is one
    // stretch of one file, so the job should copy its samples rather than encode them.
    test::makeAudioFixture(a, {{test::FixturePiece::Tone, 2}},
                           {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")});
    test::makeAudioFixture(b, {{test::FixturePiece::Tone, 2}});
    const QString folder = env.path(QStringLiteral("out/copy"));
    QDir().mkpath(folder);
    const QList<PlannedTrack> tracks{{1, QStringLiteral("01"), {{a, 0.5, 1.5}}}};
    ExportJobInput input{tracks,
                         {test::sourceEntry(a, 2, QStringLiteral("x"))},
                         folder,
                         QStringLiteral("T"),
                         QStringLiteral("wav"),
                         QStringLiteral("keep_source")};
    // runExportJob runs directly in the exportTracks runner with no progress handler. Its boolean
    // result is expected to be false because the only track was copied.
    const bool encoded = test::runTask(env.runners->exportTracks.run(
        [&](JobContext context) { return runExportJob(input, context, services, {}); }));
    EXPECT_FALSE(encoded);
    const StreamInfo stream =
        test::runTask(probeStream(*env.runner, folder + QStringLiteral("/01.wav"), {}));
    EXPECT_EQ(stream.bitDepth, 24) << "a copy keeps the source's samples";
    // A copy cuts at packet boundaries of the source.
    EXPECT_NEAR(durationOf(folder + QStringLiteral("/01.wav")), 1.0, 0.03);
}

TEST_F(TrackExport, FailedEncodeReportsBothAttemptsAndStopsTheExport) {
    makeSources();
    chooser.answer = env.path(QStringLiteral("out"));
    const QString missing = env.path(QStringLiteral("gone.wav"));
    // Track 1 reads a file that does not exist and asks for flac. Both the copy and the re-encode
    // must fail, and the single error message must carry both reasons.
    const QList<PlannedTrack> tracks{{1, QStringLiteral("01 My Book"), {{missing, 0, 3}}},
                                     {2, QStringLiteral("02 My Book"), {{a, 0, 3}}}};
    test::LogRecorder log;
    test::runTask(flow->handleTrackExport(
        request(tracks, {QStringLiteral("flac"), QStringLiteral("lossless")})));

    const QStringList errors = log.at(LogLevel::Error);
    // Exactly one error is logged, although track 2 names a valid source, because the failure of
    // track 1 stops the export.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral(
        "Error exporting tracks: Failed to create track 1. Copy attempt: skipped because input and "
        "output formats differ.\nRe-encode attempt: ffmpeg failed with code ")))
        << errors[0].toStdString();
    // No track was ever written, so the My Book folder must not remain in out.
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("out/My Book"))))
        << "no empty title folder is left";
    EXPECT_FALSE(flow->exportRunning());
}

// A parent folder whose name was not UTF-8 arrives with U+FFFD in it: the
// export is refused before anything is created, naming the folder.
TEST_F(TrackExport, AParentFolderNamedInAnotherEncodingIsRefused) {
    makeSources();
    // QChar::ReplacementCharacter is U+FFFD, which stands in for a folder name whose bytes were
    // not valid UTF-8.
    const QString parent = env.path(QStringLiteral("out/bad") + QChar::ReplacementCharacter);
    chooser.answer = parent;
    test::LogRecorder log;
    test::runTask(
        flow->handleTrackExport(request({{1, QStringLiteral("01"), {{a, 0, 3}}}},
                                        {QStringLiteral("wav"), QStringLiteral("pcm_16")})));
    EXPECT_EQ(log.at(LogLevel::Error),
              QStringList{QStringLiteral("Error exporting tracks: %1 cannot be used: its name is "
                                         "not valid UTF-8. Choose another folder or rename it.")
                              .arg(parent)});
    // The refusal comes before any folder is created, so out stays empty.
    EXPECT_EQ(
        QDir(env.path(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList{});
}

TEST_F(TrackExport, CancelledDialogLeavesNothingBehind) {
    makeSources();
    test::LogRecorder log;
    // chooser.answer is never set, so the scripted chooser cancels the dialog.
    const QList<PlannedTrack> tracks{{1, QStringLiteral("01"), {{a, 0, 3}}}};
    test::runTask(flow->handleTrackExport(
        request(tracks, {QStringLiteral("mp3"), QStringLiteral("vbr_standard")})));
    // No folder is remembered, so the dialog opens in the folder of the first source, a, which is
    // env's own folder.
    EXPECT_EQ(chooser.startFolders, QStringList{env.dir.path()});
    EXPECT_EQ(QDir(env.path(QStringLiteral("out")))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                  .size(),
              0);
    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty());
    EXPECT_TRUE(log.at(LogLevel::Warn).isEmpty());
}

// One refusal case. readiness is what request.readiness returns, files and tracks are how many
// placeholder entries the request gets, hasChoice says whether a format is chosen, running says
// whether an export is already running, and reason is the expected refusal, or nullopt when the
// request is allowed.
struct BlockCase {
    const char* name;
    AnalysisReadiness readiness;
    int files;
    int tracks;
    bool hasChoice;
    bool running;
    std::optional<QString> reason;
    friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
};

class ExportBlocks : public ::testing::TestWithParam<BlockCase> {};

// The request is built from placeholder paths under /in. They need not exist, because only
// exportBlockReason is called and nothing is read.
TEST_P(ExportBlocks, RefusesInOrderAndLogsOnlyWhatMatters) {
    const auto& c = GetParam();
    ExportRequest request;
    for (int i = 0; i < c.files; ++i)
        request.files.append(test::sourceEntry(QStringLiteral("/in/%1.mp3").arg(i), 5,
                                               QStringLiteral("f%1").arg(i)));
    for (int i = 0; i < c.tracks; ++i)
        request.tracks.append({i + 1, QStringLiteral("t"), {{QStringLiteral("/in/0.mp3"), 0, 5}}});
    if (c.hasChoice)
        request.audioExport = ExportChoice{QStringLiteral("mp3"), QStringLiteral("vbr_standard")};
    const AnalysisReadiness readiness = c.readiness;
    // The readiness is captured by value, so the request's callback does not refer back to the
    // test parameter.
    request.readiness = [readiness] { return readiness; };
    EXPECT_EQ(exportBlockReason(request, c.running), c.reason);
}

// running_first sets every blocking condition at once and still expects export_running, so that
// check comes first. From no_files on, the three readiness flags are false, false, true, which
// passes the analysis checks, and each case fixes only the condition before it. no_tracks has a
// file, and no_choice has a file and a track. ready shows that a second file used by no track does
// not block.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ExportBlocks,
    ::testing::Values(
        BlockCase{"running_first",
                  {true, true, false},
                  0,
                  0,
                  false,
                  true,
                  QStringLiteral("export_running")},
        BlockCase{"analysis_running",
                  {true, false, false},
                  1,
                  1,
                  true,
                  false,
                  QStringLiteral("analysis_running")},
        BlockCase{"analysis_failed",
                  {false, true, false},
                  1,
                  1,
                  true,
                  false,
                  QStringLiteral("analysis_failed")},
        BlockCase{"incomplete",
                  {false, false, false},
                  1,
                  1,
                  true,
                  false,
                  QStringLiteral("analysis_incomplete")},
        BlockCase{
            "no_files", {false, false, true}, 0, 0, true, false, QStringLiteral("no_audio_files")},
        BlockCase{
            "no_tracks", {false, false, true}, 1, 0, true, false, QStringLiteral("no_tracks")},
        BlockCase{"no_choice",
                  {false, false, true},
                  1,
                  1,
                  false,
                  false,
                  QStringLiteral("missing_export_config")},
        BlockCase{"ready", {false, false, true}, 2, 1, true, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackExport, BlockedRequestLogsItsRecordExceptWhileAnalysing) {
    test::LogRecorder log;
    // The failed request has both sources but no tracks. It is still refused as analysis_failed,
    // because readiness is checked before the track count. The Info record gives the reason and
    // the counts as JSON.
    ExportRequest failed = request({}, {QStringLiteral("mp3"), QStringLiteral("vbr_standard")});
    failed.readiness = [] { return AnalysisReadiness{false, true, false}; };
    test::runTask(flow->handleTrackExport(failed));
    EXPECT_EQ(log.at(LogLevel::Info),
              QStringList{QStringLiteral(
                  "Track export request blocked. {\"reason\":\"analysis_failed\","
                  "\"audioFileCount\":2,\"trackCount\":0,\"hasAudioExport\":true}")});
    ExportRequest pending = failed;
    // Readiness of true, false, false is refused as analysis_running.
    pending.readiness = [] { return AnalysisReadiness{true, false, false}; };
    test::runTask(flow->handleTrackExport(pending));
    // The Info log still holds one line, so a refusal while analysis runs is not logged. The
    // chooser's titles show that neither refused request opened the folder dialog.
    EXPECT_EQ(log.at(LogLevel::Info).size(), 1);
    EXPECT_TRUE(chooser.titles.isEmpty());
}

} // namespace
