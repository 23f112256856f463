/*
 * Tests the drop target for audio files and the import that follows a drop. TrackerHarness builds
 * a DropTargetTracker from three callbacks: the list body's rectangle, the display scale and an
 * asynchronous drop handler. The handler records each drop it receives, or throws when failWith is
 * set. The tracker tests drive enter, over, leave and drop by hand, then check the highlight, the
 * pending hide and the recorded drops. The last test passes three batches to importDroppedAudio on
 * one shared AudioLibrary and checks what each adds and logs.
 */
#include "core/failure.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/sources/drop_target_tracker.h"
#include "ui/sources/dropped_audio_import.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

using test::runTask;

// The list body at (100,100), 200 x 300 logical pixels.
const QRectF kListBody(100, 100, 200, 300);

// Drops are appended in call order, so a test can compare the whole list against the calls that
// should have reached the handler.
struct TrackerHarness {
    double scale = 1.0;
    QList<QStringList> drops;
    // When set, the handler throws a Failure with this message instead of recording;
    // HandlerFailureIsLogged expects that failure to end up as one error log line.
    std::optional<QString> failWith;
    DropTargetTracker tracker{[] { return std::optional<QRectF>(kListBody); },
                              [this] { return scale; },
                              [this](QStringList paths) -> QCoro::Task<void> {
                                  if (failWith)
                                      throw Failure(*failWith);
                                  drops << paths;
                                  co_return;
                              }};
};

TEST(DropTargetTracker, MarginOfEightPixelsAndTheScaleFactor) {
    struct Case {
        const char* name;
        double scale;
        QPointF position;
        bool imports;
    };
    // The list spans x 100..300 and y 100..400. At scale 1, x 95 is 5 px left and y 408 is 8 px
    // below, both inside the margin; 91 is 9 px out either way. At scale 2, (610,500) halves to
    // (305,250), 5 px right of the list, while (618,500) halves to x 309, 9 px out. (150,150)
    // halved would be (75,75), 25 px outside, yet it imports, so the point is also accepted
    // unscaled.
    const QList<Case> cases{
        {"5 px left of the list", 1, {95, 200}, true},
        {"9 px left of the list", 1, {91, 200}, false},
        {"8 px below the list", 1, {200, 408}, true},
        {"9 px above the list", 1, {200, 91}, false},
        {"device pixels at scale 2", 2, {2 * 305, 2 * 250}, true},
        {"device pixels 9 px outside at scale 2", 2, {2 * 309, 2 * 250}, false},
        {"logical pixels at scale 2", 2, {150, 150}, true},
    };
    for (const Case& c : cases) {
        // A fresh harness per case, so no highlight, drag or drop carries over from the previous
        // case.
        TrackerHarness h;
        h.scale = c.scale;
        h.tracker.handleEnter({"/a.mp3"}, c.position);
        EXPECT_EQ(h.tracker.isHighlighted(), c.imports) << c.name;
        h.tracker.handleDrop({"/a.mp3"}, c.position);
        EXPECT_EQ(h.drops.size(), c.imports ? 1 : 0) << c.name;
        // A drop ends the drag whether or not it imported: highlight and dragging are both cleared
        // in either case.
        EXPECT_FALSE(h.tracker.isHighlighted());
        EXPECT_FALSE(h.tracker.isDragging());
    }
}

TEST(DropTargetTracker, HighlightFollowsTheDragAndHidesLateAfterLeave) {
    TrackerHarness h;
    QSignalSpy highlight(&h.tracker, &DropTargetTracker::highlightChanged);
    h.tracker.handleEnter({}, {150, 150}); // no paths: not a file drag
    h.tracker.handleOver({150, 150});
    EXPECT_FALSE(h.tracker.isHighlighted());

    // A file drag entering outside the list and its margin is tracked but not highlighted until a
    // handleOver point lands inside.
    h.tracker.handleEnter({"/a.mp3"}, {10, 10});
    EXPECT_FALSE(h.tracker.isHighlighted());
    h.tracker.handleOver({150, 150});
    EXPECT_TRUE(h.tracker.isHighlighted());

    // Crossing a child element: leave then enter again before the hide.
    h.tracker.handleLeave();
    // Leave does not hide at once; the hide is deferred.
    EXPECT_TRUE(h.tracker.isHighlighted());
    QTest::qWait(40);
    // Entering again 40 ms after the leave, within the delay, cancels the pending hide, so 200 ms
    // later the highlight is still shown.
    h.tracker.handleEnter({"/a.mp3"}, {160, 160});
    QTest::qWait(200);
    EXPECT_TRUE(h.tracker.isHighlighted());

    // A real leave hides the highlight only after the delay.
    h.tracker.handleLeave();
    EXPECT_TRUE(h.tracker.isHidePending());
    // Returns once highlightChanged fires again, here for the deferred hide.
    EXPECT_TRUE(highlight.wait(1000));
    EXPECT_FALSE(h.tracker.isHighlighted());
    EXPECT_EQ(highlight.count(), 2);  // shown once, hidden once
    h.tracker.handleOver({150, 150}); // no drag any more
    EXPECT_FALSE(h.tracker.isHighlighted());
}

TEST(DropTargetTracker, DisabledWhileExporting) {
    TrackerHarness h;
    h.tracker.handleEnter({"/a.mp3"}, {150, 150});
    h.tracker.handleLeave();
    // Disabling while a hide is pending drops both the highlight and the pending hide at once,
    // without waiting for the delay.
    h.tracker.setEnabled(false);
    EXPECT_FALSE(h.tracker.isHighlighted()); // at once
    EXPECT_FALSE(h.tracker.isHidePending());
    // While disabled, enter does not highlight and a drop does not reach the handler.
    h.tracker.handleEnter({"/a.mp3"}, {150, 150});
    h.tracker.handleDrop({"/a.mp3"}, {150, 150});
    EXPECT_FALSE(h.tracker.isHighlighted());
    EXPECT_TRUE(h.drops.isEmpty());
    h.tracker.setEnabled(true);
    // No enter is needed after re-enabling: a drop inside the list imports on its own position.
    h.tracker.handleDrop({"/a.mp3"}, {150, 150});
    EXPECT_EQ(h.drops.size(), 1);
}

// Files from the command line: the drop's handler without a drag or a position.
TEST(DropTargetTracker, ImportPathsRunsTheDropHandlerUnlessDisabled) {
    TrackerHarness h;
    h.scale = 0; // no position is looked at
    h.tracker.importPaths({"/b.mp3", "/a.mp3"});
    // An empty list does not call the handler: drops ends up holding only the first list.
    h.tracker.importPaths({});
    h.tracker.setEnabled(false);
    // Disabled, the paths are discarded rather than queued.
    h.tracker.importPaths({"/c.mp3"});
    // The paths reach the handler in the given order, not sorted.
    EXPECT_EQ(h.drops, QList<QStringList>{QStringList({"/b.mp3", "/a.mp3"})});
    EXPECT_FALSE(h.tracker.isHighlighted());
}

TEST(DropTargetTracker, HandlerFailureIsLogged) {
    TrackerHarness h;
    h.failWith = "disk on fire";
    test::LogCapture log;
    h.tracker.handleDrop({"/a.mp3"}, {150, 150});
    // The error is only read after the event loop has run for 10 ms.
    QTest::qWait(10);
    EXPECT_EQ(log.at(LogLevel::Error),
              QStringList{"Failed to import dropped audio files: disk on fire"});
}

TEST(DroppedAudio, ImportsSupportedFilesAndWarnsAboutTheRest) {
    auto bridge = test::makeBackendBridge();
    AudioLibrary library(nullptr, audioImportFolderPreference(nullptr, bridge.get()), {});
    QList<int> started;
    // Records how many entries each start of analysis receives.
    const AnalysisStarter starter = [&](const auto& imported, const auto&) {
        started << int(imported.size());
    };
    {
        test::LogCapture log;
        // 2.WAV counts as audio despite its upper-case extension; only notes.txt is ignored, and
        // the warning uses the singular.
        runTask(
            importDroppedAudio(library, {"/d/1.mp3", "/d/notes.txt", "/d/2.WAV"}, starter, false));
        EXPECT_EQ(library.audioFiles().size(), 2);
        EXPECT_EQ(
            log.at(LogLevel::Warn),
            QStringList{"1 dropped file was ignored because it is not a supported audio format."});
    }
    {
        test::LogCapture log;
        // Nothing is supported: the library stays at two files and the warning uses the plural.
        runTask(importDroppedAudio(library, {"/d/a.pdf", "/d/b.doc"}, starter, false));
        EXPECT_EQ(library.audioFiles().size(), 2);
        EXPECT_EQ(log.at(LogLevel::Warn),
                  QStringList{"2 dropped files were ignored because they are not supported audio "
                              "formats."});
    }
    {
        test::LogCapture log;
        // With the last argument true, 3.mp3 is not added and x.txt draws no warning.
        runTask(importDroppedAudio(library, {"/d/3.mp3", "/d/x.txt"}, starter, true));
        EXPECT_EQ(library.audioFiles().size(), 2);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    // Analysis started only once, for the first call's two files; the calls that added nothing did
    // not start it.
    EXPECT_EQ(started, QList<int>{2});
}

} // namespace
} // namespace tessaly::ui
