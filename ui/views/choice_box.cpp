/*
 * Shortens the current choice with an ellipsis to the style's edit-field width and keeps a tooltip
 * of the whole choice (only when it is cut) followed by the detail text. The tooltip is rebuilt on
 * index, item-data, size, font, style and detail changes, since each can change whether the choice
 * fits.
 */
#include "ui/views/choice_box.h"

#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace tessaly::ui {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &ChoiceBox::updateToolTip);
    // Item texts change in place when the language of a label changes.
    connect(model(), &QAbstractItemModel::dataChanged, this, &ChoiceBox::updateToolTip);
}

void ChoiceBox::setDetail(const QString& detail) {
    m_detail = detail;
    updateToolTip();
}

QRect ChoiceBox::textField() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   this);
}

bool ChoiceBox::isCut() const {
    // Compares the choice's pixel width in the box's font against the width of the style's edit
    // field.
    return fontMetrics().horizontalAdvance(currentText()) > textField().width();
}

void ChoiceBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Eliding after the frame is drawn changes only the label text, not the control's look.
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, textField().width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ChoiceBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void ChoiceBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

void ChoiceBox::updateToolTip() {
    QStringList parts;
    if (isCut())
        parts << currentText();
    if (!m_detail.isEmpty())
        parts << m_detail;
    // With no cut text and no detail the tooltip becomes empty, which clears it.
    setToolTip(parts.join(QLatin1Char('\n')));
}

} // namespace tessaly::ui
