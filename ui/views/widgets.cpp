/*
 * Builds the shared styled widgets by setting dynamic properties (card, role, badge, variant) that
 * the theme's style sheet matches on. A property changed after the widget has been polished only
 * takes effect once repolish unpolishes and polishes it again. That is why setBadgeTone calls
 * repolish, while the makers set their properties right after construction and do not.
 */
#include "ui/views/widgets.h"

#include "ui/views/card_shadow.h"
#include "ui/views/theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace tessaly::ui {

void applyCardStyle(QFrame* frame) {
    frame->setProperty("card", true);
    attachCardShadow(frame);
}

QFrame* makeCard(QWidget* parent) {
    auto* card = new QFrame(parent);
    applyCardStyle(card);
    return card;
}

QLabel* makeLabel(const QString& text, const QString& role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // An empty role leaves the property unset, so the label keeps the default label style.
    if (!role.isEmpty())
        label->setProperty("role", role);
    return label;
}

QLabel* makeBadge(const QString& text, const QString& tone, QWidget* parent) {
    auto* badge = new QLabel(text, parent);
    badge->setProperty("badge", tone);
    badge->setAlignment(Qt::AlignCenter);
    return badge;
}

void setBadgeTone(QLabel* badge, const QString& tone) {
    // Returning early on an unchanged tone skips a repolish, which would re-run style-sheet
    // matching for the label.
    if (badge->property("badge").toString() == tone)
        return;
    badge->setProperty("badge", tone);
    repolish(badge);
}

QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* makeIconButton(const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("variant", QStringLiteral("icon"));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace tessaly::ui
