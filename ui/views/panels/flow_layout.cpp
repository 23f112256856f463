/*
 * Places items in lines that wrap at the available width. One pass, arrange, both measures and
 * places: with apply false it only returns the height, which heightForWidth uses, and setGeometry
 * runs the same pass with apply true. The layout owns its items and deletes them when it is
 * destroyed.
 */
#include "ui/views/panels/flow_layout.h"

#include <QWidget>

namespace tessaly::ui {

FlowLayout::FlowLayout(QWidget* parent, int margin, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_hSpace(horizontalSpacing), m_vSpace(verticalSpacing) {
    // The top and bottom margins are 4 pixels smaller than the sides; for example, a margin of 16
    // gives 16 left and right and 12 top and bottom.
    setContentsMargins(margin, margin - 4, margin, margin - 4);
}

FlowLayout::~FlowLayout() {
    // takeAt(0) removes each item from the list, so the loop ends when the list is empty, having
    // deleted every item once.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        // The hint is one line holding every item, with the horizontal spacing counted after each
        // one, and the height of the tallest item.
        width += item->sizeHint().width() + m_hSpace;
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // Break the items into lines first, then place each line.
    QList<QList<QLayoutItem*>> lines(1);
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        if (x > 0 && x + w > area.width()) {
            lines.append(QList<QLayoutItem*>());
            x = 0;
        }
        lines.last().append(item);
        // x counts the spacing after each item. With a width of 300, a spacing of 20 and 120-pixel
        // items, the second item ends at 260, and the third would start at 280 and end past 300,
        // so it wraps.
        x += w + m_hSpace;
    }
    int y = area.top();
    for (const auto& line : lines) {
        int lineHeight = 0;
        for (const QLayoutItem* item : line)
            lineHeight = std::max(lineHeight, item->sizeHint().height());
        int lx = area.left();
        for (QLayoutItem* item : line) {
            // Each item is shrunk to at most the area width and the line height, then centred
            // vertically in its line.
            QSize size = item->sizeHint().boundedTo(QSize(area.width(), lineHeight));
            int left = lx;
            // Only the last item is pushed to the right end, and never left of lx, so it cannot
            // overlap the items before it on its line.
            if (m_lastAtEnd && item == m_items.last())
                left = std::max(lx, area.right() + 1 - size.width());
            if (apply)
                item->setGeometry(QRect(QPoint(left, y + (lineHeight - size.height()) / 2), size));
            lx += size.width() + m_hSpace;
        }
        y += lineHeight + m_vSpace;
    }
    // The spacing added after the last line is taken back and the margins are added. With no
    // visible items, the single empty line yields just the top and bottom margins.
    return y - m_vSpace - area.top() + m.top() + m.bottom();
}

} // namespace tessaly::ui
