/*
 * Runs the cut review of the track panel end to end by keyboard. A FLAC book is imported with a
 * 10-second target length, and the cut before track 2 is moved to the next pause and heard. The
 * track is played, the moved plan exported, its first file's duration probed, and the move undone.
 * trackStarts rounds track starts to tenths for exact comparison, and rowAction finds a row's
 * action map by its id.
 */
#include "tests/panels/panels_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/export/preview_player.h"
#include "ui/sources/media_probe.h"
#include "ui/views/list_row.h"
#include "ui/views/panels/audio_list_panel.h"
#include "ui/views/panels/track_panel.h"
#include "ui/views/row_list_view.h"

#include <QDir>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::waitUntil;

namespace {

QList<double> trackStarts(const Workspace& workspace) {
    QList<double> starts;
    for (const TrackReview& review : workspace.plan().reviews)
        starts.append(std::round(review.timelineStart * 10) / 10);
    return starts;
}

QVariantMap rowAction(const TrackPanel& panel, int row, const char* id) {
    const QVariantList actions = panel.model()->index(row).data(row_role::Actions).toList();
    for (const QVariant& action : actions)
        if (action.toMap().value(row_action::kId) == QLatin1String(id))
            return action.toMap();
    // A missing action gives an empty map, whose value() is invalid, so enabled and active checks
    // read false.
    return {};
}

// A person reviews the cut before track 2 by keyboard: moves it to the next
// pause, hears it, exports the moved plan and goes back to Tessaly's plan.
TEST(CutReviewWindow, MoveHearAndExportACutByKeyboard) {
    test::PanelWindow w;
    const QString book = w.dir.filePath(QStringLiteral("Book.flac"));
    test::makeAudioFixture(book, test::reviewBookPieces());
    const QString out = w.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    w.chooser.folder = out;
    // With a 10-second target the book's pauses give starts 0, 12.8 and 29.8.
    w.workspace->settings().setTargetTrackLengthSeconds(10);
    w.dialog.answer = {book};
    QTest::mouseClick(w.assembly->audioPanel()->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.workspace->canStartTrackExport(); }));
    TrackPanel& panel = *w.assembly->trackPanel();
    ASSERT_EQ(trackStarts(*w.workspace), (QList<double>{0, 12.8, 29.8}));

    // The first track has no cut before it; the second cannot go earlier.
    EXPECT_TRUE(panel.model()->index(0).data(row_role::Actions).toList().isEmpty());
    EXPECT_FALSE(rowAction(panel, 1, kMoveCutEarlier).value(row_action::kEnabled).toBool());
    EXPECT_TRUE(rowAction(panel, 1, kMoveCutLater).value(row_action::kEnabled).toBool());
    EXPECT_EQ(rowAction(panel, 1, kMoveCutLater).value(row_action::kLabel).toString(),
              QStringLiteral("Move the cut before track 2 to the next pause (Alt+Right)"));

    RowListView* list = panel.list();
    list->setFocus();
    // Home then Down puts the current row on track 2, whose cut is under review.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    // Alt+Right moves the cut to the next pause, from 12.8 to 16.8; the third start is unchanged.
    QTest::keyClick(list, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(trackStarts(*w.workspace), (QList<double>{0, 16.8, 29.8}));
    EXPECT_TRUE(panel.model()
                    ->index(1)
                    .data(row_role::Secondary)
                    .toString()
                    .contains(QStringLiteral("Cut moved")));
    // The undo button appears as soon as any cut has moved.
    EXPECT_TRUE(panel.undoMovesButton()->isVisible());

    // Alt+C plays the cut. Playback may take time to start, hence the 20-second wait.
    QTest::keyClick(list, Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return w.workspace->preview().playingCutIndex() == 1; }, 20000));
    EXPECT_TRUE(rowAction(panel, 1, kHearCut).value(row_action::kActive).toBool());
    EXPECT_TRUE(w.player.calls.contains(QStringLiteral("play")));
    // Pressing Alt+C again on the playing cut stops it.
    QTest::keyClick(list, Qt::Key_C, Qt::AltModifier); // the same key stops it
    EXPECT_FALSE(w.workspace->preview().playingCutIndex().has_value());

    // The row's own buttons by keyboard: Right walks from play to "earlier"
    // and on to "hear the cut"; Space presses the one it is on.
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return w.workspace->preview().playingCutIndex() == 1; }, 20000));
    // Hearing the cut must not also start the track preview.
    EXPECT_FALSE(w.workspace->preview().playingTrackIndex().has_value());
    // Return also presses the focused "hear the cut" button, stopping playback.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(w.workspace->preview().playingCutIndex().has_value());
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Left); // back on the play button
    QTest::keyClick(list, Qt::Key_Space);
    // The play button plays track 2 itself (index 1), and the next Space stops it.
    ASSERT_TRUE(waitUntil([&] { return w.workspace->preview().playingTrackIndex() == 1; }, 20000));
    QTest::keyClick(list, Qt::Key_Space);

    QTest::mouseClick(panel.exportButton(), Qt::LeftButton);
    // First waits for the export to start, so that the following wait for its end cannot pass
    // before it began.
    ASSERT_TRUE(waitUntil([&] { return w.workspace->exportFlow().exportRunning(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !w.workspace->exportFlow().exportRunning(); }, 120000));
    const QDir folder(out + QStringLiteral("/Book"));
    QStringList written = folder.entryList(QDir::Files, QDir::Name);
    // The folder holds the playlist plus one file per track; removing the playlist leaves the
    // three tracks.
    ASSERT_TRUE(written.removeOne(QStringLiteral("Book.m3u8"))) << "the playlist";
    ASSERT_EQ(written.size(), 3) << written.join(u',').toStdString();
    // The first file lasts about 16.8 s because the moved cut now ends track 1 there.
    EXPECT_NEAR(test::runTask(probeDuration(w.workspace->ffmpeg(), folder.filePath(written[0]),
                                            ExecutionOptions{})),
                16.8, 0.05);

    // Undo restores the original starts and hides the button again.
    QTest::mouseClick(panel.undoMovesButton(), Qt::LeftButton);
    EXPECT_EQ(trackStarts(*w.workspace), (QList<double>{0, 12.8, 29.8}));
    EXPECT_FALSE(panel.undoMovesButton()->isVisible());
}

} // namespace
