/*
 * Paints and measures the shared list row from model roles: the rounded box, the play or stop
 * button, the action buttons on the right, and the primary and secondary lines with an optional
 * mark and spinner. Paint and hit testing use the same static geometry helpers, so clicks land
 * where the buttons are drawn. Each paint records, per row, the role values it read and where it
 * put the spinner. showsCurrent compares against the recorded values, and spinnerBox and
 * paintSpinnerOnly use the recorded position so a spinner tick repaints only that box. Hover,
 * focus and drag setters only change the row's look.
 */
#include "ui/views/list_row.h"

#include "ui/i18n/message_catalogue.h"

#include "ui/views/icons.h"
#include "ui/views/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tessaly::ui {

ListRowDelegate::ListRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect ListRowDelegate::rowRect(const QRect& itemRect) {
    // The box keeps the item's width but is only kRowHeight tall; the item itself is kRowPitch
    // (62) tall, which leaves the 6-pixel gap below the box.
    return QRect(itemRect.left(), itemRect.top(), itemRect.width(), kRowHeight);
}

QRect ListRowDelegate::buttonRect(const QRect& itemRect) {
    const QRect row = rowRect(itemRect);
    // 13 pixels in from the left and centred vertically: (56 - 30) / 2 = 13 pixels from the top.
    return QRect(row.left() + 13, row.top() + (kRowHeight - kButtonSize) / 2, kButtonSize,
                 kButtonSize);
}

QRect ListRowDelegate::actionRect(const QRect& itemRect, int position, int count) {
    const QRect row = rowRect(itemRect);
    const int gap = 4;
    // The buttons are right-aligned 10 pixels inside the row, with 4-pixel gaps. Example: right()
    // = 399 and count = 2 give left = 399 - 10 - 52 - 4 + 1 = 334, so the buttons start at 334 and
    // 364, and the second one ends at 389. Vertically each button sits (56 - 26) / 2 = 15 pixels
    // down.
    const int left = row.right() - 10 - count * kActionSize - (count - 1) * gap + 1;
    return QRect(left + position * (kActionSize + gap), row.top() + (kRowHeight - kActionSize) / 2,
                 kActionSize, kActionSize);
}

int ListRowDelegate::actionAt(const QRect& itemRect, const QModelIndex& index, const QPoint& pos) {
    // The count comes from the row's Actions list, so a row without actions always returns -1.
    const int count = int(index.data(row_role::Actions).toList().size());
    for (int i = 0; i < count; ++i)
        if (actionRect(itemRect, i, count).contains(pos))
            return i;
    return -1;
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Falls back to a width of 200 before the view has given the option a width. The height
    // includes the gap, so each item reserves its own spacing.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, kRowPitch);
}

namespace {
// Every value the row's paint reads from the model.
QVariantList paintedValues(const QModelIndex& index) {
    // showsCurrent compares these lists element by element, so paint must read no role missing
    // from this list. Otherwise a change to that role would be judged invisible and never
    // repainted.
    static constexpr int kRoles[] = {
        Qt::DisplayRole,   row_role::Secondary, row_role::LeadingMark, row_role::ErrorStyle,
        row_role::Pending, row_role::Playing,   row_role::PlayEnabled, row_role::Actions};
    QVariantList values;
    values.reserve(std::size(kRoles));
    for (const int role : kRoles)
        values.append(index.data(role));
    return values;
}
} // namespace

bool ListRowDelegate::showsCurrent(const QModelIndex& index) const {
    const auto found = m_painted.constFind(index.row());
    // A row that was never painted, or was forgotten through forgetPaintedRows, counts as not
    // shown. Both maps are keyed by row number, so they become meaningless once rows move.
    return found != m_painted.cend() && *found == paintedValues(index);
}

QRect ListRowDelegate::spinnerBox(int row) const {
    const auto found = m_spinnerRects.constFind(row);
    if (found == m_spinnerRects.cend())
        return {};
    // Grown by 2 pixels on each side so the spinner's antialiased edge is covered as well.
    return found->toAlignedRect().adjusted(-2, -2, 2, 2);
}

bool ListRowDelegate::paintSpinnerOnly(QPainter& painter, const QWidget* widget,
                                       const QRect& itemRect, const QModelIndex& index) const {
    const auto found = m_spinnerRects.constFind(index.row());
    // A dragged row is drawn at 40% opacity only by paint, so this path declines it just as it
    // declines a row with no spinner.
    if (found == m_spinnerRects.cend() || index.row() == m_draggedRow)
        return false;
    const ColorTokens& t = colorTokens(colorModeFor(widget));
    const QRectF spinner = found->translated(QPointF(itemRect.topLeft()));
    // The box lies inside the row, away from its border: the row's fill is
    // all that is under it.
    const bool error = index.data(row_role::ErrorStyle).toBool();
    painter.save();
    // Clipping to the box and filling it with the row's fill (faint red on error rows) erases the
    // previous spinner frame before the new phase is drawn.
    painter.setClipRect(spinnerBox(index.row()).translated(itemRect.topLeft()));
    painter.fillRect(spinnerBox(index.row()).translated(itemRect.topLeft()),
                     error ? t.dangerFaint : t.surface);
    paintSpinner(painter, spinner, t.accent, m_phase);
    painter.restore();
    return true;
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const ColorTokens& t = colorTokens(colorModeFor(option.widget));
    const bool error = index.data(row_role::ErrorStyle).toBool();
    const bool playing = index.data(row_role::Playing).toBool();
    const QVariant enabledValue = index.data(row_role::PlayEnabled);
    // A missing PlayEnabled counts as enabled, and a playing row's stop button is drawn enabled
    // whatever PlayEnabled says.
    const bool playEnabled = playing || !enabledValue.isValid() || enabledValue.toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;

    // Recorded at the start of the paint, so showsCurrent compares against exactly what this paint
    // reads.
    m_painted.insert(index.row(), paintedValues(index));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.row() == m_draggedRow)
        painter->setOpacity(0.4);

    // The box.
    const QRectF box = QRectF(rowRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = error ? t.dangerFaint : t.surface;
    QColor border = error ? t.danger : (hovered ? t.textMuted : t.border);
    // Only non-error rows get the softened hover border; error rows keep the full danger colour.
    if (!error && hovered)
        border.setAlpha(120);
    // The keyboard's current row: an accent ring, visible in light and dark.
    const bool focused =
        (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    painter->setPen(focused ? QPen(t.accent, 2) : QPen(border, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 9, 9);

    // The play or stop button: an outlined circle with its glyph.
    const QRectF button = QRectF(buttonRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tone = playing ? t.danger : t.teal;
    if (!playEnabled)
        tone = t.textMuted;
    QColor buttonFill = tone;
    // Fill alpha is 40 when the pointer is over this button and it is enabled, and 14 otherwise.
    buttonFill.setAlpha(m_hoveredButton == index && playEnabled ? 40 : 14);
    painter->setPen(QPen(playEnabled ? tone : t.border, 1.2));
    painter->setBrush(buttonFill);
    painter->drawEllipse(button);
    const QRectF glyph = button.adjusted(8, 8, -8, -8);
    paintIcon(*painter, playing ? IconKind::Stop : IconKind::Play,
              playing ? glyph : glyph.translated(0.8, 0), playEnabled ? tone : t.textMuted);

    // The action buttons at the right end.
    const QVariantList actions = index.data(row_role::Actions).toList();
    const int actionCount = int(actions.size());
    for (int i = 0; i < actionCount; ++i) {
        const QVariantMap action = actions[i].toMap();
        // A missing "enabled" key means enabled. An active action takes the danger tone whether or
        // not it is enabled.
        const bool enabled = action.value(row_action::kEnabled, true).toBool();
        const bool active = action.value(row_action::kActive).toBool();
        const bool actionHovered = m_hoveredActionRow == index && m_hoveredAction == i;
        const QRectF box =
            QRectF(actionRect(option.rect, i, actionCount)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor actionTone = active ? t.danger : (enabled ? t.accent : t.textMuted);
        QColor actionFill = actionTone;
        actionFill.setAlpha(active ? 40 : (actionHovered && enabled ? 36 : 0));
        // The keyboard ring is drawn only in the focused row, around the action at
        // m_focusedAction.
        const bool keyboardOn = focused && m_focusedAction == i;
        painter->setPen(keyboardOn ? QPen(t.accent, 2) : QPen(enabled ? actionTone : t.border, 1));
        painter->setBrush(actionFill);
        painter->drawRoundedRect(box, 6, 6);
        QFont glyphFont = option.font;
        glyphFont.setPixelSize(13);
        painter->setFont(glyphFont);
        painter->setPen(enabled ? actionTone : t.textMuted);
        painter->drawText(box, Qt::AlignCenter, action.value(row_action::kGlyph).toString());
    }

    // The two lines of text.
    const int textLeft = static_cast<int>(button.right()) + 13;
    const int textRight = actionCount > 0 ? actionRect(option.rect, 0, actionCount).left() - 8
                                          : option.rect.right() - 12;
    const QRect textRect(textLeft, option.rect.top() + 9, textRight - textLeft, kRowHeight - 18);
    QFont primaryFont = option.font;
    primaryFont.setPixelSize(13);
    primaryFont.setWeight(QFont::Medium);
    QFont secondaryFont = option.font;
    secondaryFont.setPixelSize(12);
    const QFontMetrics primaryMetrics(primaryFont);
    const QFontMetrics secondaryMetrics(secondaryFont);

    painter->setFont(primaryFont);
    painter->setPen(t.text);
    const QString primary = primaryMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                      Qt::ElideRight, textRect.width());
    const QRect primaryRect(textRect.left(), textRect.top(), textRect.width(),
                            primaryMetrics.height());
    painter->drawText(primaryRect, Qt::AlignLeft | Qt::AlignVCenter, primary);

    painter->setFont(secondaryFont);
    // The secondary line is bottom-aligned: its last pixel row is textRect.bottom().
    const int lineTop = textRect.bottom() - secondaryMetrics.height() + 1;
    int x = textRect.left();
    const QString mark = index.data(row_role::LeadingMark).toString();
    if (!mark.isEmpty()) {
        const int markWidth = secondaryMetrics.horizontalAdvance(mark);
        painter->setPen(t.danger);
        painter->drawText(QRect(x, lineTop, markWidth, secondaryMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, mark);
        // The mark is drawn in the danger colour, and the secondary text starts 6 pixels after it.
        x += markWidth + 6;
    }
    const bool pending = index.data(row_role::Pending).toBool();
    const int spinnerSize = 12;
    // A pending row reserves 20 pixels for the spinner and its gap. The qMax clamps keep a very
    // narrow row from getting a negative width.
    const int available = textRect.right() - x - (pending ? spinnerSize + 8 : 0);
    const QString secondary = secondaryMetrics.elidedText(
        index.data(row_role::Secondary).toString(), Qt::ElideRight, qMax(0, available));
    painter->setPen(error ? t.danger : t.textMuted);
    const int secondaryWidth = secondaryMetrics.horizontalAdvance(secondary);
    painter->drawText(QRect(x, lineTop, qMax(0, available), secondaryMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, secondary);
    if (pending) {
        // The spinner follows the elided text's real width, 8 pixels after it, or sits at x when
        // the text is empty.
        const int spinnerX = x + secondaryWidth + (secondary.isEmpty() ? 0 : 8);
        const QRectF spinner(spinnerX, lineTop + (secondaryMetrics.height() - spinnerSize) / 2.0,
                             spinnerSize, spinnerSize);
        paintSpinner(*painter, spinner, t.accent, m_phase);
        // Stored relative to the item's top left, so paintSpinnerOnly can translate it into
        // whatever item rectangle it receives later.
        m_spinnerRects.insert(index.row(), spinner.translated(-QPointF(option.rect.topLeft())));
    } else {
        // Forgetting the position stops paintSpinnerOnly from drawing a spinner on a row that is
        // no longer pending.
        m_spinnerRects.remove(index.row());
    }
    painter->restore();
}

} // namespace tessaly::ui

namespace tessaly::ui {

QString rowAccessibleText(const QModelIndex& index) {
    // The failure mark is a picture, not words: it is left out.
    QStringList parts{index.data(Qt::DisplayRole).toString()};
    // Pending replaces the secondary line instead of adding to it. Example: "a.wav" while pending
    // reads "a.wav, " followed by the pending message; with secondary "0:42" it reads "a.wav,
    // 0:42"; with an empty secondary it reads just "a.wav".
    if (index.data(row_role::Pending).toBool())
        parts << translate(QStringLiteral("audio.analysisPending"));
    else if (const QString secondary = index.data(row_role::Secondary).toString();
             !secondary.isEmpty())
        parts << secondary;
    return parts.join(QStringLiteral(", "));
}

QString rowActionLabel(const QModelIndex& index) {
    // Chooses StopLabel while playing and PlayLabel otherwise; a model that lacks the chosen role
    // yields an empty string.
    return index
        .data(index.data(row_role::Playing).toBool() ? row_role::StopLabel : row_role::PlayLabel)
        .toString();
}

} // namespace tessaly::ui
