#pragma once

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace tessaly::ui {

// Small builders for the styled pieces the panels share. The look comes from
// the theme's style sheet through these dynamic properties.

// A surface card with large rounded corners and a medium shadow.
QFrame* makeCard(QWidget* parent);
// Gives an existing frame the card look (property and shadow).
void applyCardStyle(QFrame* frame);
// A label in a text role: "heading", "title", "muted" or "small".
QLabel* makeLabel(const QString& text, const QString& role, QWidget* parent);
// A pill badge; tone is "neutral", "accent", "green" or "orange".
QLabel* makeBadge(const QString& text, const QString& tone, QWidget* parent);
void setBadgeTone(QLabel* badge, const QString& tone);
// A push button; variant is "", "primary" or "subtle".
QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent);
// A square icon-only button; the label is its tooltip and accessible name.
QToolButton* makeIconButton(const QString& label, QWidget* parent);

// Re-applies the style sheet after a dynamic property changed.
void repolish(QWidget* widget);

} // namespace tessaly::ui
