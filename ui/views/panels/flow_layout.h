#pragma once

#include <QLayout>
#include <QList>

namespace tessaly::ui {

// Lays its items out left to right and starts a new line when the next one
// does not fit; items of a line are centred vertically. The last item can be
// held at the right end of its line (the toolbar's help button).
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int margin, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    void setLastAtEnd(bool atEnd) { m_lastAtEnd = atEnd; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_hSpace;
    int m_vSpace;
    bool m_lastAtEnd = false;
};

} // namespace tessaly::ui
