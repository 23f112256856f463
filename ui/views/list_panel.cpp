/*
 * Builds the list panel card as one vertical layout: an optional header at the top, a body frame
 * holding the row list, and an optional footer at the bottom. The body also owns a drop overlay.
 * The overlay sits outside any layout, so a resize filter keeps it the body's size, and the panel
 * sets its hint and visibility. makePanelHeader builds a plain heading row for panels that use it
 * as their header.
 */
#include "ui/views/list_panel.h"

#include "ui/views/row_list_view.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessaly::ui {

// Hidden until shown. It paints a faint accent fill, a dashed accent border and the hint centred;
// mouse events pass through it to the list underneath.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QString hint;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorTokens& t = colorTokens(colorModeFor(this));
        QColor fill = t.accent;
        fill.setAlpha(28);
        QPen pen(t.accent, 2, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(fill);
        // Inset by one pixel so the 2-pixel pen, which is centred on the path, is not half clipped
        // at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(t.accent);
        painter.drawText(rect(), Qt::AlignCenter, hint);
    }
};

namespace {
// Keeps the overlay over the body whatever its size.
class FollowSize : public QObject {
public:
    // Parented to the target, so the filter is deleted together with the body it watches.
    FollowSize(QWidget* target, QWidget* follower) : QObject(target), m_follower(follower) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_follower->setGeometry(static_cast<QWidget*>(watched)->rect());
        // Returns false so the body still handles its own resize; the filter only copies the new
        // rectangle to the follower.
        return false;
    }

private:
    QWidget* m_follower;
};
} // namespace

ListPanel::ListPanel(QWidget* parent) : QFrame(parent) {
    applyCardStyle(this);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(14, 12, 14, 6);
    m_layout->setSpacing(10);

    m_body = new QFrame(this);
    m_body->setObjectName(QStringLiteral("listBody"));
    m_body->setProperty("listBody", true);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding - 2, kBodyPadding);
    m_list = new RowListView(m_body);
    bodyLayout->addWidget(m_list);
    m_overlay = new DropOverlay(m_body);
    // The overlay is not in bodyLayout, so without this filter it would keep the size it had when
    // the body was created.
    m_body->installEventFilter(new FollowSize(m_body, m_overlay));
    m_layout->addWidget(m_body, 1);
}

void ListPanel::setHeader(QWidget* header) {
    // The previous header is only scheduled for deletion; passing nullptr simply removes the
    // current header.
    if (m_header)
        m_header->deleteLater();
    m_header = header;
    if (header) {
        header->setParent(this);
        // Index 0 keeps the header above the body, whatever order the setters are called in.
        m_layout->insertWidget(0, header);
    }
}

void ListPanel::setFooter(QWidget* footer) {
    if (m_footer)
        m_footer->deleteLater();
    m_footer = footer;
    if (footer) {
        footer->setParent(this);
        footer->setFixedHeight(kFooterHeight);
        // Appended after the body, which the constructor added, so the footer always sits at the
        // bottom.
        m_layout->addWidget(footer);
    }
}

void ListPanel::setListLabel(const QString& label) {
    m_list->setAccessibleName(label);
}

QString ListPanel::listLabel() const {
    return m_list->accessibleName();
}

void ListPanel::setModel(QAbstractItemModel* model) {
    m_list->setModel(model);
}

void ListPanel::setDropTarget(bool target) {
    m_body->setProperty("audioDropTarget", target);
}

bool ListPanel::isDropTarget() const {
    return m_body->property("audioDropTarget").toBool();
}

void ListPanel::setDropOverlay(bool visible, const QString& hint) {
    // An empty hint keeps the previous one, so toggling visibility alone does not erase the text.
    if (!hint.isEmpty())
        m_overlay->hint = hint;
    // Geometry is set here too, because the body may not have been resized since the overlay was
    // created.
    m_overlay->setGeometry(m_body->rect());
    m_overlay->setVisible(visible);
    m_overlay->raise();
}

bool ListPanel::isDropOverlayVisible() const {
    return m_overlay->isVisible();
}

QWidget* makePanelHeader(QLabel* heading, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(8);
    heading->setParent(header);
    row->addWidget(heading);
    // The stretch after the heading pushes any widgets appended to this row later to the right
    // end.
    row->addStretch(1);
    header->setMinimumHeight(34);
    return header;
}

} // namespace tessaly::ui
