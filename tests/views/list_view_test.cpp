/*
 * Tests the row list inside the list panel: row geometry, the play and stop button, drag
 * reordering, drop gap indices and how much of the viewport is repainted. The RowList fixture
 * fills a QStandardItemModel with thirty chapter rows carrying secondary and play-label data,
 * shows the panel at 400 by 500 and keeps a pointer to its list view. Helpers turn a row into a
 * button centre or a text point via visualRect, and simulate a press, one move and a release on
 * the viewport. PaintRecorder filters the viewport's paint events to collect the repainted region.
 */
#include "tests/views/views_test_support.h"
#include "ui/views/list_panel.h"
#include "ui/views/list_row.h"
#include "ui/views/row_list_view.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

class RowList : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 30; ++i) {
            auto* item = new QStandardItem(QStringLiteral("Chapter %1.mp3").arg(i + 1));
            item->setData(QStringLiteral("12m 3s • 4 silences"), row_role::Secondary);
            item->setData(QStringLiteral("Play Chapter %1.mp3").arg(i + 1), row_role::PlayLabel);
            model.appendRow(item);
        }
        panel.setModel(&model);
        panel.setListLabel(QStringLiteral("Audio files"));
        panel.resize(400, 500);
        panel.show();
        view = panel.list();
        // Processing events once lets the view lay out its rows before visualRect is used.
        QApplication::processEvents();
    }

    QPoint buttonCenter(int row) const {
        // The delegate derives the button rect from the row rect, the same geometry the view
        // hit-tests against.
        return ListRowDelegate::buttonRect(view->visualRect(model.index(row, 0))).center();
    }
    QPoint textPoint(int row) const {
        const QRect rect = view->visualRect(model.index(row, 0));
        // 120 px in and 20 px down lands on the row's text, away from the button.
        return QPoint(rect.left() + 120, rect.top() + 20);
    }
    void drag(QPoint from, QPoint to) {
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // The move event is built by hand so its buttons state reports the left button held
        // between press and release.
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    QStandardItemModel model;
    ListPanel panel;
    RowListView* view = nullptr;
};

} // namespace

TEST_F(RowList, RowsHaveTheSharedPitchAndTheListItsLabel) {
    EXPECT_EQ(view->visualRect(model.index(0, 0)).height(), ListRowDelegate::kRowPitch);
    // Consecutive rows start 62 px apart; the drop-index checks below step by the same amount.
    EXPECT_EQ(view->visualRect(model.index(3, 0)).top() - view->visualRect(model.index(2, 0)).top(),
              62);
    EXPECT_EQ(panel.listLabel(), "Audio files");
    panel.setDropTarget(true);
    EXPECT_TRUE(panel.body()->property("audioDropTarget").toBool());
    panel.setDropOverlay(true, QStringLiteral("Drop audio files here"));
    EXPECT_TRUE(panel.isDropOverlayVisible());
}

TEST_F(RowList, ButtonPressesPlayOrStopAndNeverDrag) {
    view->setReorderEnabled(true);
    QSignalSpy plays(view, &RowListView::playClicked);
    QSignalSpy stops(view, &RowListView::stopClicked);
    QSignalSpy reorders(view, &RowListView::reorderRequested);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonCenter(1));
    ASSERT_EQ(plays.count(), 1);
    EXPECT_EQ(plays[0][0].toInt(), 1);

    // With the Playing role set, the same button emits stopClicked instead.
    model.item(1)->setData(true, row_role::Playing);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonCenter(1));
    ASSERT_EQ(stops.count(), 1);

    // A row with play disabled ignores its button, so the play count stays at one.
    model.item(2)->setData(false, row_role::PlayEnabled);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonCenter(2));
    EXPECT_EQ(plays.count(), 1);

    // Dragging from the button moves nothing.
    drag(buttonCenter(0), buttonCenter(0) + QPoint(0, 130));
    // A press that starts on the button never becomes a drag, even after a 130 px move.
    EXPECT_EQ(reorders.count(), 0);
    EXPECT_EQ(plays.count(), 1);
}

TEST_F(RowList, DragsPastFourPixelsReorderToTheGapUnderThePointer) {
    view->setReorderEnabled(true);
    QSignalSpy reorders(view, &RowListView::reorderRequested);

    drag(textPoint(0), textPoint(0) + QPoint(3, 0)); // a click, not a drag
    EXPECT_EQ(reorders.count(), 0);

    // A 4 px move already counts as a drag, while the 3 px move above did not.
    drag(textPoint(0), textPoint(0) + QPoint(0, 4));
    ASSERT_EQ(reorders.count(), 1); // dropped on its own gap: the order stays
    EXPECT_EQ(reorders[0][0].toInt(), 0);
    EXPECT_EQ(reorders[0][1].toInt(), 0);

    // Row 0 released at y = 3 × 62 + 10 lands in gap 3.
    drag(textPoint(0), QPoint(textPoint(0).x(), 3 * 62 + 10));
    ASSERT_EQ(reorders.count(), 2);
    // Released at y 196, which is 3 × 62 + 10, the pointer sits in the band of gap 3.
    EXPECT_EQ(reorders[1][1].toInt(), 3);

    // Released outside the body: nothing.
    drag(textPoint(1), QPoint(textPoint(1).x(), view->viewport()->height() + 40));
    // Releasing below the viewport emits nothing and leaves no drag in progress.
    EXPECT_EQ(reorders.count(), 2);
    EXPECT_FALSE(view->isDragging());
}

TEST_F(RowList, DropIndexFollowsTheScrollOffsetAndIsClamped) {
    EXPECT_EQ(view->dropIndexAt(-50), 0);
    // y 61 still falls in row 0's 62 px band, while y 62 starts gap 1; negative y clamps to 0.
    EXPECT_EQ(view->dropIndexAt(61), 0);
    EXPECT_EQ(view->dropIndexAt(62), 1);
    view->verticalScrollBar()->setValue(124);
    // After scrolling 124 px, viewport y 0 is content y 124, which is 2 × 62, so gap 2.
    EXPECT_EQ(view->dropIndexAt(0), 2);
    // A huge y clamps to 30, the gap after the last of the thirty rows.
    EXPECT_EQ(view->dropIndexAt(100000), 30);
}

namespace {
// Collects the regions the list's viewport is asked to paint.
class PaintRecorder : public QObject {
public:
    // Installing the filter in the constructor records only paints that happen after construction.
    explicit PaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        // Returning false lets every paint still reach the viewport.
        return false;
    }
};
} // namespace

// During analysis every finished job announces changes: a row whose contents
// changed repaints alone, and an announcement that changes nothing visible
// (or concerns rows out of view) repaints nothing.
TEST_F(RowList, ChangesRepaintOnlyTheRowsInViewThatLookDifferent) {
    PaintRecorder recorder(view->viewport());
    const auto inView = [&](int row) {
        return view->visualRect(model.index(row, 0)) & view->viewport()->rect();
    };
    const auto settle = [&] {
        QApplication::processEvents();
        // Two passes let queued updates be posted and their paint events then be delivered.
        QApplication::processEvents();
    };
    settle();
    // Paints from the initial show are discarded before anything is measured.
    recorder.painted = {};
    recorder.paints = 0;

    model.item(2)->setData(QStringLiteral("12m 3s • 5 silences"), row_role::Secondary);
    settle();
    // Only row 2's visible rect was repainted.
    EXPECT_EQ(recorder.painted.boundingRect(), inView(2));

    recorder.painted = {};
    recorder.paints = 0;
    // Announcing every row as changed when no data changed must not repaint, and neither may a
    // change to row 29 while it is out of view.
    emit model.dataChanged(model.index(0, 0), model.index(29, 0)); // nothing actually changed
    model.item(29)->setData(QStringLiteral("out of view"), row_role::Secondary);
    settle();
    EXPECT_EQ(recorder.paints, 0);

    // Scrolled into view, the changed row shows its new text.
    view->scrollToBottom();
    settle();
    model.item(29)->setData(QStringLiteral("again"), row_role::Secondary);
    recorder.painted = {};
    settle();
    // After scrolling, row 29 is visible and its change repaints that row alone.
    EXPECT_EQ(recorder.painted.boundingRect(), inView(29));
}

// A pending row's spinner turns by repainting its own small box only.
TEST_F(RowList, SpinnerTicksRepaintOnlyTheSpinnerBoxes) {
    model.item(1)->setData(true, row_role::Pending);
    QApplication::processEvents();
    PaintRecorder recorder(view->viewport());
    QTest::qWait(200); // several ticks of the 40 ms spinner
    ASSERT_GT(recorder.paints, 0);
    const QRect row = view->visualRect(model.index(1, 0));
    EXPECT_TRUE(row.contains(recorder.painted.boundingRect()));
    // The painted box lies inside row 1 and is under 40 px wide, so only the spinner is redrawn,
    // not the whole row.
    EXPECT_LT(recorder.painted.boundingRect().width(), 40);

    model.item(1)->setData(false, row_role::Pending);
    QApplication::processEvents();
    recorder.paints = 0;
    // 120 ms spans several spinner intervals; with no pending row, nothing should paint.
    QTest::qWait(120);
    EXPECT_EQ(recorder.paints, 0); // no pending row, no ticking
}
