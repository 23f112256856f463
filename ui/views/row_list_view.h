#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QTimer>

namespace tessaly::ui {

class ListRowDelegate;

// The list body's view: a QListView over a model with the row roles of
// list_row.h, painted by ListRowDelegate. Qt lays out and paints only the
// rows in view, so long lists stay cheap. It reports presses on a row's
// play/stop button and, when reordering is on, drags of rows: a drag begins
// after the pointer moved 4 pixels; a 2-pixel line marks the gap it would
// land in.
class RowListView : public QListView {
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 4;

    explicit RowListView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;

    void setReorderEnabled(bool enabled) { m_reorderEnabled = enabled; }
    bool isReorderEnabled() const { return m_reorderEnabled; }
    ListRowDelegate* rowDelegate() const { return m_delegate; }

    // The gap (0..count) a pointer at `viewportY` points at while dragging.
    int dropIndexAt(int viewportY) const;
    // True while a drag of a row is under way.
    bool isDragging() const { return m_dragging; }
    int dropIndex() const { return m_dropIndex; }

signals:
    void playClicked(int row);
    void stopClicked(int row);
    // A press on one of the row's action buttons (its "id"), or Space/Enter
    // while the keyboard is on it (Left/Right move between the row's buttons).
    void actionClicked(int row, const QString& action);
    void reorderRequested(int fromRow, int toIndex);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    QModelIndex buttonAt(const QPoint& pos) const;
    void setFocusedAction(int action);
    // The row and the index of the action button under `pos` (-1 for none).
    std::pair<QModelIndex, int> actionAt(const QPoint& pos) const;
    void resetDrag();
    void tickSpinner();
    // Paints a spinner tick's boxes alone when they are all the event asks
    // for; false when the event needs the whole list painted.
    bool paintSpinnerTick(const QRegion& region);
    void toggle(const QModelIndex& index);
    void followPending();

    ListRowDelegate* m_delegate;
    QTimer m_spinner;
    double m_phase = 0;
    // The rows and region the last spinner tick repainted, at that offset.
    QList<int> m_tickRows;
    QRegion m_tickRegion;
    int m_tickOffset = 0;
    bool m_reorderEnabled = false;
    QPersistentModelIndex m_pressedButton;
    QPersistentModelIndex m_pressedActionRow;
    int m_pressedAction = -1;
    int m_focusedAction = -1; // the keyboard's action on the current row; -1: play
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_dropIndex = -1;
};

} // namespace tessaly::ui
