#pragma once

#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>

namespace tessaly::ui {

// The data a list row shows, as item roles of the model behind a RowListView.
// The primary text is Qt::DisplayRole and the row's tooltip Qt::ToolTipRole.
namespace row_role {
enum : int {
    Secondary = Qt::UserRole + 1, // QString: the small muted line
    LeadingMark,                  // QString: shown before the secondary text ("🛑")
    Pending,                      // bool: a small spinner after the secondary text
    ErrorStyle,                   // bool: red border, faint red background
    Playing,                      // bool: stop button instead of play button
    PlayLabel,                    // QString: accessible label of the play button
    StopLabel,                    // QString: accessible label of the stop button
    PlayEnabled,                  // bool (default true): the play button can be pressed
    Key,                          // QVariant: the item's stable key
    Actions, // QVariantList of RowAction maps: small buttons at the row's right end
};
}

// One small button at the right end of a row, as a QVariantMap in
// row_role::Actions: "id" (QString), "glyph" (QString), "label" (QString,
// tooltip and accessible name), "enabled" (bool), "active" (bool: drawn as
// pressed, e.g. while its preview plays).
namespace row_action {
inline const char* const kId = "id";
inline const char* const kGlyph = "glyph";
inline const char* const kLabel = "label";
inline const char* const kEnabled = "enabled";
inline const char* const kActive = "active";
} // namespace row_action

// What assistive technology reads for a row: its name with the secondary
// line ("Analysis in progress" while pending; never the failure mark), and
// the label of its button's action ("Play {{name}}" or "Stop {{name}}").
// Models answer Qt::AccessibleTextRole and Qt::AccessibleDescriptionRole
// with these.
QString rowAccessibleText(const QModelIndex& index);
QString rowActionLabel(const QModelIndex& index);

// Paints the shared list row: a bordered box 56 pixels high with a small play
// or stop button on the left, a primary line (medium weight, one line, cut
// with an ellipsis) and a secondary line (small, muted) with its marks.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kRowGap = 6;
    static constexpr int kRowPitch = kRowHeight + kRowGap;
    static constexpr int kButtonSize = 30;

    explicit ListRowDelegate(QObject* parent = nullptr);

    // The box of a row inside the item rectangle (without the gap below it).
    static QRect rowRect(const QRect& itemRect);
    static QRect buttonRect(const QRect& itemRect);
    // The box of the `position`-th of `count` action buttons.
    static constexpr int kActionSize = 26;
    static QRect actionRect(const QRect& itemRect, int position, int count);
    // The action under `pos`, or -1.
    static int actionAt(const QRect& itemRect, const QModelIndex& index, const QPoint& pos);

    void setSpinnerPhase(double phase) { m_phase = phase; }
    // Where the last paint put `row`'s spinner, relative to the row's top left
    // (null when it showed none), so a spinner tick repaints only that box.
    QRect spinnerBox(int row) const;
    // Rows moved: what was painted where no longer tells anything.
    void forgetPaintedRows() {
        m_spinnerRects.clear();
        m_painted.clear();
    }
    // Whether `index`'s row, as last painted, already shows what the model
    // says now, so an announced change that changes nothing visible needs no
    // repaint.
    bool showsCurrent(const QModelIndex& index) const;
    // Repaints only `row`'s spinner where the last paint put it, over the
    // row's fill: a spinner tick must not re-lay out and re-shape every text
    // of the rows in view. False when that row showed no spinner.
    bool paintSpinnerOnly(QPainter& painter, const QWidget* widget, const QRect& itemRect,
                          const QModelIndex& index) const;
    void setHoveredButton(const QModelIndex& index) { m_hoveredButton = index; }
    // The action button the keyboard is on in the current row (-1: none).
    void setFocusedAction(int action) { m_focusedAction = action; }
    void setHoveredAction(const QModelIndex& index, int action) {
        m_hoveredActionRow = index;
        m_hoveredAction = action;
    }
    void setDraggedRow(int row) { m_draggedRow = row; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double m_phase = 0;
    mutable QHash<int, QRectF> m_spinnerRects;  // relative to the row's top left
    mutable QHash<int, QVariantList> m_painted; // every value a row's paint read
    QPersistentModelIndex m_hoveredButton;
    QPersistentModelIndex m_hoveredActionRow;
    int m_hoveredAction = -1;
    int m_focusedAction = -1;
    int m_draggedRow = -1;
};

} // namespace tessaly::ui
