#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tessaly::ui {

// Tessaly's small line icons, drawn with QPainter so they follow the theme's
// colours at any size and pixel ratio.
enum class IconKind { Play, Stop, Trash, Help, Close, Warning, Error, Info, Check };

void paintIcon(QPainter& painter, IconKind kind, const QRectF& rect, const QColor& color);
QIcon makeIcon(IconKind kind, const QColor& color, int size = 16);

// A circular spinner: an arc whose start follows `phase` (0..1 of a turn).
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double phase);

} // namespace tessaly::ui
