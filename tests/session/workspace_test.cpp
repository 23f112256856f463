#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/export_flow.h"
#include "ui/export/export_folders.h"
#include "ui/session/memory_preference_store.h"
#include "ui/session/parallel_jobs.h"
#include "ui/session/workspace.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/media_probe.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

struct FixedChooser : DirectoryChooser {
    QString folder;
    std::optional<QString> chooseDirectory(const QString&, const QString&) override {
        return folder;
    }
};

// Runs the event loop until `done` holds or the generous limit passes.
template <typename F> bool waitUntil(F done, int limitMs = 60000) {
    return QTest::qWaitFor(done, limitMs);
}

class WorkspaceFlow : public ::testing::Test {
protected:
    WorkspaceFlow() {
        backend::register_backend_commands(bridge, backend::AppCliState{});
        chooser.folder = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(chooser.folder);
        workspace = std::make_unique<Workspace>(
            bridge, WorkspaceDevices{nullptr, &chooser, nullptr, &store});
    }

    QTemporaryDir dir;
    CommandBridge bridge;
    MemoryPreferenceStore store;
    FixedChooser chooser;
    std::unique_ptr<Workspace> workspace;
};

// Import, analysis, planning and export through one object, as the window
// and the command-line tool use it.
TEST_F(WorkspaceFlow, ImportedFilesAreAnalysedPlannedAndExported) {
    using P = test::FixturePiece;
    const QString first = dir.filePath(QStringLiteral("Chapter One.mp3"));
    const QString second = dir.filePath(QStringLiteral("Chapter Two.mp3"));
    test::makeAudioFixture(
        first, {{P::Tone, 12}, {P::Silence, 1}, {P::Tone, 12}, {P::Silence, 1}, {P::Tone, 5}});
    test::makeAudioFixture(second, {{P::Tone, 14}, {P::Silence, 1}, {P::Tone, 6}});
    workspace->settings().setTargetTrackLengthSeconds(10);

    test::runTask(workspace->importPaths({first, second}));
    EXPECT_EQ(workspace->settings().settings().titleState.value, QStringLiteral("Chapter One"));
    ASSERT_TRUE(workspace->settings().settings().audioExport.has_value());
    EXPECT_EQ(workspace->settings().settings().audioExport->format, QStringLiteral("mp3"));

    ASSERT_TRUE(waitUntil([&] { return workspace->canStartTrackExport(); }));
    // Per file: a cut in the first pause of the first file (the second would
    // leave a tail shorter than the target), none in the second file (same).
    ASSERT_EQ(workspace->tracks().size(), 3);
    EXPECT_EQ(workspace->tracks()[0].title, QStringLiteral("01 Chapter One"));

    test::runTask(workspace->exportTracks());
    const QDir folder(chooser.folder + QStringLiteral("/Chapter One"));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 4)
        << "three tracks and the playlist: "
        << folder.entryList(QDir::Files).join(", ").toStdString();
    EXPECT_TRUE(folder.exists(QStringLiteral("Chapter One.m3u8")));

    // A new detection setting discards the pauses and analyses again.
    workspace->settings().commitSilenceMinDurationSeconds(2.0);
    EXPECT_FALSE(workspace->canStartTrackExport());
    ASSERT_TRUE(waitUntil([&] { return workspace->canStartTrackExport(); }));
    EXPECT_EQ(workspace->tracks().size(), 2) << "no pause is two seconds long";

    workspace->clearAll();
    EXPECT_TRUE(workspace->tracks().isEmpty());
    EXPECT_TRUE(workspace->settings().settings().titleState.value.isEmpty());
}

// A moved cut holds while the inputs stay, is exported as moved, and is
// dropped with a warning when a setting it was placed on changes.
TEST_F(WorkspaceFlow, MovedCutIsExportedAndDroppedWhenTheTargetChanges) {
    const QString book = dir.filePath(QStringLiteral("Book.flac"));
    test::makeAudioFixture(book, test::reviewBookPieces());
    workspace->settings().setTargetTrackLengthSeconds(10);
    test::runTask(workspace->importPaths({book}));
    ASSERT_TRUE(waitUntil([&] { return workspace->canStartTrackExport(); }));
    const auto starts = [&] {
        QList<double> list;
        for (const TrackReview& review : workspace->plan().reviews)
            list.append(std::round(review.timelineStart * 10) / 10);
        return list;
    };
    ASSERT_EQ(starts(), (QList<double>{0, 12.8, 29.8}));
    EXPECT_FALSE(workspace->canMoveCut(0, -1));
    EXPECT_FALSE(workspace->canMoveCut(1, -1)) << "no pause before the first cut's";

    ASSERT_TRUE(workspace->moveCut(1, +1));
    EXPECT_EQ(starts(), (QList<double>{0, 16.8, 29.8}));
    EXPECT_TRUE(workspace->isCutMoved(1));
    EXPECT_FALSE(workspace->isCutMoved(2));

    test::runTask(workspace->exportTracks());
    const QDir folder(chooser.folder + QStringLiteral("/Book"));
    QStringList written = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(written.removeOne(QStringLiteral("Book.m3u8")));
    ASSERT_EQ(written.size(), 3);
    const double firstLength = test::runTask(
        probeDuration(workspace->ffmpeg(), folder.filePath(written[0]), ExecutionOptions{}));
    EXPECT_NEAR(firstLength, 16.8, 0.05);

    // Moved back to where Tessaly put it, the cut is no longer a moved one.
    ASSERT_TRUE(workspace->moveCut(1, -1));
    EXPECT_EQ(starts(), (QList<double>{0, 12.8, 29.8}));
    EXPECT_FALSE(workspace->isCutMoved(1));
    EXPECT_TRUE(workspace->movedCuts().isEmpty());

    ASSERT_TRUE(workspace->moveCut(1, +1));
    workspace->undoMovedCuts();
    EXPECT_EQ(starts(), (QList<double>{0, 12.8, 29.8}));
    ASSERT_TRUE(workspace->moveCut(1, +1));

    QSignalSpy dropped(workspace.get(), &Workspace::forcedCutsDropped);
    workspace->settings().setTargetTrackLengthSeconds(11);
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_TRUE(workspace->movedCuts().isEmpty());
    EXPECT_EQ(starts(), (QList<double>{0, 12.8, 29.8}));
}

} // namespace

// How many FFmpeg runs analysis starts at once comes from the preference
// (one per core unless set) and reaches the scheduler; invalid stored values
// are dropped.
TEST(ParallelJobs, ComeFromThePreferenceAndReachTheScheduler) {
    CommandBridge bridge;
    backend::register_backend_commands(bridge, backend::AppCliState{});
    const struct {
        std::optional<QString> stored;
        int expected;
        bool kept;
    } cases[] = {{std::nullopt, defaultParallelJobs(), false},
                 {QStringLiteral("3"), 3, true},
                 {QStringLiteral(" 12 "), 12, true},
                 {QStringLiteral("0"), defaultParallelJobs(), false},
                 {QStringLiteral("-2"), defaultParallelJobs(), false},
                 {QStringLiteral("1.5"), defaultParallelJobs(), false},
                 {QStringLiteral("many"), defaultParallelJobs(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        MemoryPreferenceStore store;
        if (c.stored)
            store.write(kParallelJobsKey, *c.stored);
        Workspace workspace(bridge, WorkspaceDevices{nullptr, nullptr, nullptr, &store});
        EXPECT_EQ(workspace.parallelJobs(), c.expected);
        EXPECT_EQ(workspace.scheduler().backgroundConcurrency(), c.expected);
        EXPECT_EQ(workspace.analysis().parallelJobs(), c.expected);
        EXPECT_EQ(workspace.exportFlow().parallelTracks(), c.expected);
        EXPECT_EQ(store.read(kParallelJobsKey).has_value(), c.kept);
    }
    EXPECT_GE(defaultParallelJobs(), 1);

    MemoryPreferenceStore store;
    Workspace workspace(bridge, WorkspaceDevices{nullptr, nullptr, nullptr, &store});
    workspace.setParallelJobs(0); // never below one
    EXPECT_EQ(workspace.scheduler().backgroundConcurrency(), 1);
    EXPECT_FALSE(store.read(kParallelJobsKey).has_value());
    workspace.setParallelJobs(5, true);
    EXPECT_EQ(store.read(kParallelJobsKey), QStringLiteral("5"));
    // Without a store the value still applies; remembering it only logs.
    Workspace storeless(bridge, WorkspaceDevices{});
    storeless.setParallelJobs(2, true);
    EXPECT_EQ(storeless.parallelJobs(), 2);
}
