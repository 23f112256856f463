/*
 * Offers three track-cut modes in a choice box whose list draws each option as a label with a
 * wrapped description below it, and which places that list itself. The constructor installs the
 * delegate and fills the items: the mode value goes in as item data and the translated description
 * goes under a private role that the delegate reads. showMode enables or disables the chapters
 * item on the underlying standard item model before it picks the current index, and
 * chaptersSelectable reads the same flag back. showPopup sizes the view, lets QComboBox open it,
 * and then restyles and moves its window.
 */
#include "ui/views/panels/boundary_mode_box.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/views/theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace tessaly::ui {

namespace {

// The description has a role of its own, so it stays apart from the display text and from the mode
// value that addItem stores as Qt::UserRole data.
constexpr int kDescriptionRole = Qt::UserRole + 40;

// Draws an option as its label with the description below in small muted text.
class DescribedOptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The row is never narrower than the minimum that showPopup asks of the view. The height
        // is 30 pixels of padding, plus one label line, plus the wrapped description. For example,
        // a 17-pixel label and two description lines of 15 pixels give 30 + 17 + 30 = 77. The
        // description is measured at the row width less 40, while paint wraps it at the row width
        // less 24.
        const int width = std::max(option.rect.width(), BoundaryModeBox::kPopupMinimumWidth);
        // The list may come out a little narrower than asked: wrap with some room.
        return QSize(width, 30 + labelHeight(option) +
                                descriptionRect(option, index, width - 16).height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The list is a window of its own: take the colours of the box's window.
        const ColorTokens& tokens = colorTokens(colorModeFor(qobject_cast<QWidget*>(parent())));
        // Saving and restoring keeps the fill, pen, font and antialiasing set here from leaking
        // into how the view paints other rows.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(4, 2, -4, -2);
        // Hover and selection share one faint accent fill (alpha 28 of 255), drawn inset 4 pixels
        // left and right and 2 pixels top and bottom.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            QColor fill = tokens.accent;
            fill.setAlpha(28);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(box, 6, 6);
        }
        QFont label = option.font;
        label.setWeight(QFont::Medium);
        painter->setFont(label);
        // Disabled items, such as the chapters option while no source has chapter marks, draw
        // their label muted. The description is muted in either state.
        const bool enabled = option.state & QStyle::State_Enabled;
        painter->setPen(enabled ? tokens.text : tokens.textMuted);
        // The 12-pixel side insets give a text width of the row width less 24, the same reduction
        // that descriptionRect applies. The 10-pixel top and bottom insets and the 2-pixel gap
        // take up 22 of the 30 pixels that sizeHint adds.
        const QRect text = option.rect.adjusted(12, 10, -12, -10);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        QFont small = option.font;
        small.setPixelSize(12);
        painter->setFont(small);
        painter->setPen(tokens.textMuted);
        painter->drawText(text.adjusted(0, labelHeight(option) + 2, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(kDescriptionRole).toString());
        painter->restore();
    }

private:
    static int labelHeight(const QStyleOptionViewItem& option) {
        return QFontMetrics(option.font).height();
    }
    // The text is measured in the same 12-pixel font that paint uses, inside a box 1000 pixels
    // tall, so the height is that of the text wrapped at width - 24.
    static QRect descriptionRect(const QStyleOptionViewItem& option, const QModelIndex& index,
                                 int width) {
        QFont small = option.font;
        small.setPixelSize(12);
        return QFontMetrics(small).boundingRect(QRect(0, 0, width - 24, 1000), Qt::TextWordWrap,
                                                index.data(kDescriptionRole).toString());
    }
};

} // namespace

BoundaryModeBox::BoundaryModeBox(QWidget* parent) : ChoiceBox(parent) {
    // The delegate's parent is the box, and paint takes its colour mode from that parent.
    setItemDelegate(new DescribedOptionDelegate(this));
    // Each item gets its translated label as text, the untranslated mode value as Qt::UserRole
    // data, and its translated description on the row just added.
    const auto add = [this](const char* labelKey, const char* descriptionKey, const char* value) {
        addItem(translate(QString::fromLatin1(labelKey)), QString::fromLatin1(value));
        setItemData(count() - 1, translate(QString::fromLatin1(descriptionKey)), kDescriptionRole);
    };
    // The order of these three calls must match kSplitIndex, kSpanIndex and kChaptersIndex, which
    // showMode and chaptersSelectable rely on.
    add("tracks.fileBoundaryModeSplit", "tracks.fileBoundaryModeSplitDescription", "split");
    add("tracks.fileBoundaryModeSpan", "tracks.fileBoundaryModeSpanDescription", "span");
    add("chapters.cutAtChapters", "chapters.cutAtChaptersDescription", "chapters");
}

void BoundaryModeBox::showMode(bool separatePerFile, bool cutAtChapters, bool chaptersAvailable) {
    // The enabled flag is changed only when the model is a QStandardItemModel; with any other
    // model the chapters item is left as it is.
    if (auto* items = qobject_cast<QStandardItemModel*>(model()))
        items->item(kChaptersIndex)->setEnabled(chaptersAvailable);
    // Chapters become current only when they are both asked for and available. Otherwise the box
    // falls back to split or span, so a disabled item is never shown as current.
    if (cutAtChapters && chaptersAvailable)
        setCurrentIndex(kChaptersIndex);
    else
        setCurrentIndex(separatePerFile ? kSplitIndex : kSpanIndex);
}

bool BoundaryModeBox::chaptersSelectable() const {
    const auto* items = qobject_cast<const QStandardItemModel*>(model());
    // The result is false when the model is not a QStandardItemModel.
    return items && items->item(kChaptersIndex)->isEnabled();
}

void BoundaryModeBox::showPopup() {
    QWidget* top = window();
    // For example, a 200-pixel box in a 500-pixel window gives min(360, 468) = 360. In a 300-pixel
    // window it gives min(360, 268) = 268. A 400-pixel box in that same window keeps 400, so the
    // list is never narrower than the box.
    const int widest = top ? top->width() - 32 : kPopupMinimumWidth;
    const int width =
        std::max(std::min(std::max(kPopupMinimumWidth, this->width()), widest), this->width());
    // The minimum is set before QComboBox::showPopup, so Qt sizes the list window with it.
    view()->setMinimumWidth(width);
    QComboBox::showPopup();
    // Align the list's right edge with the box's.
    if (QWidget* popup = view()->window()) {
        const ColorTokens& tokens = colorTokens(colorModeFor(this));
        // The list is a separate top-level window, so it takes the palette of the box's window
        // explicitly.
        popup->setPalette(window()->palette());
        popup->setStyleSheet(
            QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 8px; }"
                           "QAbstractItemView { background: %1; border: none; }")
                .arg(tokens.surface.name(), tokens.border.name()));
        // This is the box's bottom-right corner in global coordinates. The list's right edge goes
        // there, 4 pixels below the box.
        const QPoint right = mapToGlobal(QPoint(this->width(), this->height()));
        QPoint at(right.x() - popup->width(), right.y() + 4);
        // Near the bottom of the screen the list opens above the box instead.
        if (const QScreen* screen = this->screen()) {
            const QRect room = screen->availableGeometry();
            // When the list would pass the bottom of the available area, it is placed 4 pixels
            // above the box's top edge instead.
            if (at.y() + popup->height() > room.bottom())
                at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height() - 4);
            // A wide list right-aligned to a box near the screen's left edge is shifted so that it
            // starts no further left than the available area.
            at.setX(std::max(at.x(), room.left()));
        }
        popup->move(at);
    }
}

} // namespace tessaly::ui
