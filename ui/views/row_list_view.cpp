/*
 * Shows fixed-height rows drawn by ListRowDelegate, each with a play or stop button, optional
 * action buttons from the Actions role, and a spinner while pending. Mouse presses and keys become
 * playClicked, stopClicked, actionClicked and reorderRequested: a button fires only when pressed
 * and released on the same spot, and a reorder needs reordering enabled and a drag past a
 * threshold. Repaints are kept small: dataChanged repaints only changed rows in view, and while
 * any row is pending a timer advances the spinner phase and marks only the spinner boxes dirty.
 * paintSpinnerTick then redraws just those boxes when the following paint matches the tick.
 */
#include "ui/views/row_list_view.h"

#include "ui/views/error_screen.h"
#include "ui/views/list_row.h"
#include "ui/views/theme.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <utility>

namespace tessaly::ui {

RowListView::RowListView(QWidget* parent) : QListView(parent) {
    m_delegate = new ListRowDelegate(this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Keyboard: the list takes focus, arrows move the current row, Space or
    // Enter plays or stops its preview.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // One scroll step is half a row pitch.
    verticalScrollBar()->setSingleStep(ListRowDelegate::kRowPitch / 2);
    // With the phase stepping 0.035 per tick, one full turn takes about 29 ticks, roughly 1.14 s
    // at 40 ms.
    m_spinner.setInterval(40);
    connect(&m_spinner, &QTimer::timeout, this, &RowListView::tickSpinner);
}

void RowListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    if (!model)
        return;
    // The spinner timer runs only while some row is pending.
    connect(model, &QAbstractItemModel::dataChanged, this, &RowListView::followPending);
    connect(model, &QAbstractItemModel::modelReset, this, &RowListView::followPending);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RowListView::followPending);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowListView::followPending);
    // Rows that moved would repaint a stale spinner box or be taken as
    // already showing their contents; the next paint records them anew.
    const auto forget = [this] { m_delegate->forgetPaintedRows(); };
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, forget);
    followPending();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    // Rows never change size, so new contents need no relayout (QListView
    // lays every row out again and repaints the whole viewport on each change,
    // which during analysis is every job's end). Only the rows in view of the
    // range are repainted.
    if (!topLeft.isValid() || !bottomRight.isValid() || QAccessible::isActive()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Clamps the range to the rows in view: with a pitch of 50, offset 130 and a 200-pixel
    // viewport, rows 2 to 6 are in view, so a change to rows 0 to 10 repaints only 2 to 6.
    const int firstInView = verticalOffset() / ListRowDelegate::kRowPitch;
    const int lastInView = (verticalOffset() + viewport()->height()) / ListRowDelegate::kRowPitch;
    const int first = std::max(topLeft.row(), firstInView);
    const int last = std::min(bottomRight.row(), lastInView);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = topLeft.siblingAtRow(row);
        // Rows the delegate reports as already showing their current contents are skipped.
        if (!m_delegate->showsCurrent(index))
            QAbstractItemView::dataChanged(index, index, roles);
    }
}

void RowListView::followPending() {
    bool pending = false;
    if (QAbstractItemModel* m = model()) {
        const int count = m->rowCount(rootIndex());
        // The scan stops at the first pending row.
        for (int row = 0; row < count && !pending; ++row)
            pending = m->index(row, 0, rootIndex()).data(row_role::Pending).toBool();
    }
    // A running timer is left alone, so its interval is not restarted on every change.
    if (pending && !m_spinner.isActive())
        m_spinner.start();
    else if (!pending)
        m_spinner.stop();
}

void RowListView::toggle(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // A missing PlayEnabled counts as enabled; a disabled row that is not playing does nothing.
    const QVariant enabled = index.data(row_role::PlayEnabled);
    if (index.data(row_role::Playing).toBool())
        emit stopClicked(index.row());
    else if (!enabled.isValid() || enabled.toBool())
        emit playClicked(index.row());
}

void RowListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Ctrl, Alt and Meta make a key not plain; Shift does not.
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QModelIndex current = currentIndex();
    const QVariantList actions = current.data(row_role::Actions).toList();
    // Left and Right walk from the row's play button to its action buttons.
    if (plain && (key == Qt::Key_Left || key == Qt::Key_Right) && !actions.isEmpty()) {
        const int step = key == Qt::Key_Right ? 1 : -1;
        // -1 is the play button: with three actions, Right from 2 stays at 2 and Left from -1
        // stays at -1.
        setFocusedAction(std::clamp(m_focusedAction + step, -1, int(actions.size()) - 1));
        event->accept();
        return;
    }
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Space or Enter triggers the focused action when it is enabled (missing kEnabled counts
        // as enabled), otherwise plays or stops the row.
        if (m_focusedAction >= 0 && m_focusedAction < actions.size()) {
            const QVariantMap action = actions[m_focusedAction].toMap();
            if (action.value(row_action::kEnabled, true).toBool())
                emit actionClicked(current.row(), action.value(row_action::kId).toString());
        } else {
            toggle(current);
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RowListView::setFocusedAction(int action) {
    m_focusedAction = action;
    m_delegate->setFocusedAction(action);
    viewport()->update();
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // A new current row always starts on its play button.
    setFocusedAction(-1);
    QListView::currentChanged(current, previous);
}

void RowListView::focusInEvent(QFocusEvent* event) {
    // Focus with no current row picks the first row, so keys work at once.
    if (!currentIndex().isValid() && model() && model()->rowCount(rootIndex()) > 0)
        setCurrentIndex(model()->index(0, 0, rootIndex()));
    QListView::focusInEvent(event);
}

int RowListView::dropIndexAt(int viewportY) const {
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    const int contentY = viewportY + verticalOffset();
    // Gives the gap before the row under the pointer: with a pitch of 50 and no scroll, y 120
    // gives 2; above the list clamps to 0 and below it to the row count.
    const int index = static_cast<int>(std::floor(double(contentY) / ListRowDelegate::kRowPitch));
    return std::clamp(index, 0, count);
}

QModelIndex RowListView::buttonAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {};
    // Only a point inside the play button counts, not the rest of the row.
    if (!ListRowDelegate::buttonRect(visualRect(index)).contains(pos))
        return {};
    return index;
}

std::pair<QModelIndex, int> RowListView::actionAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return {{}, -1};
    const int action = ListRowDelegate::actionAt(visualRect(index), index, pos);
    // A point on no action gives an invalid index with -1.
    return {action >= 0 ? index : QModelIndex(), action};
}

void RowListView::mousePressEvent(QMouseEvent* event) {
    // Other mouse buttons are consumed and do nothing.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    m_pressedButton = buttonAt(pos);
    const auto [actionRow, action] = actionAt(pos);
    m_pressedActionRow = actionRow;
    m_pressedAction = action;
    // Button and action presses are recorded for the release and never set the current row or
    // start a drag.
    if (m_pressedButton.isValid() || action >= 0) {
        // A press on the button never starts a drag.
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(pos);
    if (index.isValid())
        setCurrentIndex(index); // keyboard actions on the current row follow the pointer
    // A drag can start only from a row with reordering enabled.
    if (m_reorderEnabled && index.isValid()) {
        m_pressRow = index.row();
        m_pressPos = pos;
    }
    event->accept();
}

void RowListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex hovered = buttonAt(pos);
    m_delegate->setHoveredButton(hovered);
    const auto [actionRow, action] = actionAt(pos);
    m_delegate->setHoveredAction(actionRow, action);
    // Pointer over a button shows a hand, during a drag a closed hand, over a row with reordering
    // an open hand.
    viewport()->setCursor(hovered.isValid() || action >= 0             ? Qt::PointingHandCursor
                          : m_dragging                                 ? Qt::ClosedHandCursor
                          : m_reorderEnabled && indexAt(pos).isValid() ? Qt::OpenHandCursor
                                                                       : Qt::ArrowCursor);
    if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = pos - m_pressPos;
        // The drag starts once the pointer has moved kDragThreshold pixels in a straight line from
        // the press.
        if (!m_dragging && std::hypot(delta.x(), delta.y()) >= kDragThreshold) {
            m_dragging = true;
            m_delegate->setDraggedRow(m_pressRow);
        }
        if (m_dragging)
            m_dropIndex = dropIndexAt(pos.y());
    }
    // The whole viewport is repainted for hover changes and the drop line.
    viewport()->update();
    event->accept();
}

void RowListView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_pressedButton.isValid()) {
        const QModelIndex released = buttonAt(pos);
        // Released elsewhere, the press is dropped without playing or stopping.
        if (released == m_pressedButton)
            toggle(released);
        m_pressedButton = QPersistentModelIndex();
    } else if (m_pressedAction >= 0) {
        const auto [row, action] = actionAt(pos);
        // An action fires only on the same row and action it was pressed on, and only when
        // enabled.
        if (row.isValid() && row == m_pressedActionRow && action == m_pressedAction) {
            const QVariantMap entry = row.data(row_role::Actions).toList().value(action).toMap();
            if (entry.value(row_action::kEnabled, true).toBool())
                emit actionClicked(row.row(), entry.value(row_action::kId).toString());
        }
        m_pressedActionRow = QPersistentModelIndex();
        m_pressedAction = -1;
    } else if (m_dragging && viewport()->rect().contains(pos)) {
        const int from = m_pressRow;
        const int to = dropIndexAt(pos.y());
        resetDrag();
        emit reorderRequested(from, to);
    }
    resetDrag();
    event->accept();
}

void RowListView::leaveEvent(QEvent* event) {
    // Clears hover so no button stays highlighted after the pointer leaves.
    m_delegate->setHoveredButton({});
    m_delegate->setHoveredAction({}, -1);
    viewport()->update();
    QListView::leaveEvent(event);
}

bool RowListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex button = buttonAt(help->pos());
        QString text;
        const auto [actionRow, action] = actionAt(help->pos());
        // Tooltip order: action label, then the play or stop label for the row's state, then the
        // row's own tooltip; no text hides the tooltip, and the event is always consumed.
        if (action >= 0)
            text = actionRow.data(row_role::Actions)
                       .toList()
                       .value(action)
                       .toMap()
                       .value(row_action::kLabel)
                       .toString();
        else if (button.isValid())
            text = button
                       .data(button.data(row_role::Playing).toBool() ? row_role::StopLabel
                                                                     : row_role::PlayLabel)
                       .toString();
        else if (const QModelIndex index = indexAt(help->pos()); index.isValid())
            text = index.data(Qt::ToolTipRole).toString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

void RowListView::paintEvent(QPaintEvent* event) {
    guardRender(this, [&] {
        // A spinner-only paint skips the list and the drop line.
        if (paintSpinnerTick(event->region()))
            return;
        QListView::paintEvent(event);
        if (!m_dragging || m_dropIndex < 0)
            return;
        QPainter painter(viewport());
        // The two-pixel line sits centred on the gap: drop index 3, pitch 50, offset 20 gives y
        // 129.
        const int y = m_dropIndex * ListRowDelegate::kRowPitch - 1 - verticalOffset();
        painter.fillRect(QRect(0, y, viewport()->width(), 2),
                         colorTokens(colorModeFor(this)).accent);
    });
}

void RowListView::resetDrag() {
    m_pressRow = -1;
    m_dragging = false;
    m_dropIndex = -1;
    m_delegate->setDraggedRow(-1);
    viewport()->update();
}

void RowListView::tickSpinner() {
    if (!isVisible() || !model())
        return;
    // Only repaint while a row in view shows its spinner.
    const QModelIndex first = indexAt(QPoint(4, 1));
    const int count = model()->rowCount(rootIndex());
    const int start = first.isValid() ? first.row() : 0;
    // Two extra rows cover rows cut at the top and bottom.
    const int visibleRows = viewport()->height() / ListRowDelegate::kRowPitch + 2;
    // Only the spinners' boxes are repainted: the rest of each row stays.
    QRegion dirty;
    QList<int> rows;
    bool boxesOnly = true;
    for (int row = start; row < std::min(count, start + visibleRows); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (!index.data(row_role::Pending).toBool())
            continue;
        const QRect box = m_delegate->spinnerBox(row);
        const QRect item = visualRect(index);
        dirty += box.isNull() ? item : box.translated(item.topLeft());
        // A row with no spinner box repaints its whole rect and turns off the box-only shortcut
        // for this tick.
        boxesOnly = boxesOnly && !box.isNull();
        rows << row;
    }
    if (dirty.isEmpty())
        return;
    // The phase advances only when something in view shows a spinner.
    m_phase = std::fmod(m_phase + 0.035, 1.0);
    m_delegate->setSpinnerPhase(m_phase);
    m_tickRows = boxesOnly ? rows : QList<int>();
    m_tickRegion = boxesOnly ? dirty : QRegion();
    // The offset is kept so a scroll before the paint falls back to a full paint.
    m_tickOffset = verticalOffset();
    viewport()->update(dirty);
}

bool RowListView::paintSpinnerTick(const QRegion& region) {
    // A tick's rows serve one paint: any later paint draws the list whole.
    const QList<int> rows = std::exchange(m_tickRows, {});
    // Falls back to a full paint while dragging, after a scroll, or when the paint covers more
    // than the tick's boxes.
    if (rows.isEmpty() || m_dragging || !model() || verticalOffset() != m_tickOffset ||
        !region.subtracted(m_tickRegion).isEmpty())
        return false;
    const int count = model()->rowCount(rootIndex());
    for (const int row : rows)
        if (row >= count || m_delegate->spinnerBox(row).isNull())
            return false;
    QPainter painter(viewport());
    // Clipping keeps the drawing inside the spinner boxes.
    painter.setClipRegion(region);
    for (const int row : rows) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        m_delegate->paintSpinnerOnly(painter, this, visualRect(index), index);
    }
    return true;
}

} // namespace tessaly::ui
