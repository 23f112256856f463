/*
 * Draws the IconKind glyphs with QPainter on a 24-unit grid scaled into the given rectangle, so
 * one set of coordinates serves every size. paintIcon saves and restores the painter state around
 * each glyph. The four status kinds go through paintBadgeGlyph, which draws a filled disc with a
 * white mark. makeIcon renders the same logical size at 1x and 2x into one QIcon. paintSpinner
 * draws a faint ring under a 100-degree arc whose start follows the phase.
 */
#include "ui/views/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessaly::ui {

namespace {

QPen linePen(const QColor& color, const QRectF& rect) {
    // The stroke is a eleventh of the width, at least 1.2. A 16-pixel icon gets about 1.45; an
    // 11-pixel icon would get 1.0 and is raised to 1.2.
    QPen pen(color, qMax(1.2, rect.width() / 11.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Maps a point given on a 24-unit grid into the rectangle.
QPointF at(const QRectF& r, double x, double y) {
    // Scales the 24-unit grid into the rectangle. In QRectF(0, 0, 16, 16), the point (12, 12) maps
    // to (8, 8).
    return {r.left() + r.width() * x / 24.0, r.top() + r.height() * y / 24.0};
}

void paintBadgeGlyph(QPainter& p, IconKind kind, const QRectF& r, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The disc fills the whole rectangle, and the mark is drawn on top of it in white with a
    // stroke of a ninth of the width.
    p.drawEllipse(r);
    QPen pen(Qt::white, r.width() / 9.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (kind == IconKind::Error) {
        p.drawLine(at(r, 8.5, 8.5), at(r, 15.5, 15.5));
        p.drawLine(at(r, 15.5, 8.5), at(r, 8.5, 15.5));
    } else if (kind == IconKind::Check) {
        p.drawPolyline(QPolygonF{at(r, 7.5, 12.5), at(r, 10.5, 15.5), at(r, 16.5, 9)});
    } else {
        // Warning puts the stroke from 7 to 13 with the dot below at 17, like an exclamation mark.
        // Info puts the dot on top at 7.2 with the stroke from 11 to 17 below it.
        const bool warning = kind == IconKind::Warning;
        p.drawLine(at(r, 12, warning ? 7 : 11), at(r, 12, warning ? 13 : 17));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double dot = r.width() / 7.5;
        // The dot's radius is a fifteenth of the width, about 1.07 pixels at 16.
        p.drawEllipse(at(r, 12, warning ? 17 : 7.2), dot / 2, dot / 2);
    }
}

} // namespace

void paintIcon(QPainter& p, IconKind kind, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case IconKind::Play: {
        QPainterPath path;
        path.moveTo(at(r, 8, 5.5));
        path.lineTo(at(r, 18.5, 12));
        path.lineTo(at(r, 8, 18.5));
        path.closeSubpath();
        // The triangle is both filled and stroked with round joins, so its corners come out
        // rounded.
        p.setPen(QPen(color, r.width() / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    case IconKind::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The square runs from 6.5 to 17.5 units, 11 of the 24, with a corner radius of a twelfth
        // of the width.
        p.drawRoundedRect(QRectF(at(r, 6.5, 6.5), at(r, 17.5, 17.5)), r.width() / 12.0,
                          r.width() / 12.0);
        break;
    case IconKind::Trash:
        p.setPen(linePen(color, r));
        p.setBrush(Qt::NoBrush);
        p.drawLine(at(r, 4, 7), at(r, 20, 7));
        p.drawPolyline(QPolygonF{at(r, 9, 7), at(r, 9.5, 4), at(r, 14.5, 4), at(r, 15, 7)});
        p.drawPolyline(QPolygonF{at(r, 6, 7), at(r, 7, 20), at(r, 17, 20), at(r, 18, 7)});
        p.drawLine(at(r, 10, 11), at(r, 10, 16));
        p.drawLine(at(r, 14, 11), at(r, 14, 16));
        break;
    case IconKind::Help: {
        p.setPen(linePen(color, r));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(at(r, 3, 3), at(r, 21, 21)));
        QPainterPath hook;
        hook.moveTo(at(r, 9.2, 9.5));
        hook.cubicTo(at(r, 9.2, 6.2), at(r, 14.8, 6.2), at(r, 14.8, 9.5));
        hook.cubicTo(at(r, 14.8, 11.8), at(r, 12, 11.8), at(r, 12, 14));
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at(r, 12, 17.2), r.width() / 16.0, r.width() / 16.0);
        break;
    }
    case IconKind::Close:
        p.setPen(linePen(color, r));
        p.drawLine(at(r, 7, 7), at(r, 17, 17));
        p.drawLine(at(r, 17, 7), at(r, 7, 17));
        break;
    case IconKind::Warning:
    case IconKind::Error:
    case IconKind::Info:
    case IconKind::Check:
        paintBadgeGlyph(p, kind, r, color);
        break;
    }
    p.restore();
}

QIcon makeIcon(IconKind kind, const QColor& color, int size) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        // The pixmap has size × scale physical pixels and a device pixel ratio of scale. Painting
        // in logical coordinates 0..size therefore fills it. At size 16 and scale 2, the pixmap is
        // 32×32 and drawn with the same 16-unit rectangle.
        QPixmap pixmap(size * scale, size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, kind, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void paintSpinner(QPainter& p, const QRectF& rect, const QColor& color, double phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is an eighth of the width, at least 1.5. The ring is inset by half the stroke so
    // the line stays inside the rectangle.
    const double width = qMax(1.5, rect.width() / 8.0);
    const QRectF ring = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QColor track = color;
    track.setAlpha(50);
    p.setPen(QPen(track, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt angles are in sixteenths of a degree, counted counter-clockwise from 3 o'clock. The start
    // is 12 o'clock minus phase × 360°, so a rising phase turns the arc clockwise: phase 0.25
    // gives 0, which is 3 o'clock. The negative span draws 100° clockwise from that start.
    const int start = static_cast<int>(-phase * 360.0 * 16.0) + 90 * 16;
    p.drawArc(ring, start, -100 * 16);
    p.restore();
}

} // namespace tessaly::ui
