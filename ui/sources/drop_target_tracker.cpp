/*
 * Turns the drag-and-drop events the window feeds in into a highlight flag and a drop action.
 * Enter and over recompute the highlight from isInside. Leave hides it only after a single-shot
 * delay, which any later enter, over or drop cancels. Drop and importPaths start the drop handler
 * as a detached coroutine that reports its own failure. While disabled, every event is ignored.
 */
#include "ui/sources/drop_target_tracker.h"

#include "core/failure.h"
#include "ui/i18n/message_catalogue.h"

namespace tessaly::ui {

DropTargetTracker::DropTargetTracker(TargetArea area, ScaleFactor scale, DropHandler onDrop,
                                     QObject* parent)
    : QObject(parent), m_area(std::move(area)), m_scale(std::move(scale)),
      m_onDrop(std::move(onDrop)) {
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { setHighlighted(false); });
}

bool DropTargetTracker::isInside(QPointF position) const {
    const std::optional<QRectF> area = m_area ? m_area() : std::nullopt;
    if (!area)
        return false;
    const QRectF enlarged =
        area->adjusted(-kMarginPixels, -kMarginPixels, kMarginPixels, kMarginPixels);
    if (enlarged.contains(position))
        return true;
    // Positions may arrive in device pixels. With a scale of 2, a point at (400, 300) is also
    // tried as (200, 150); a scale of zero or below leaves only the raw test.
    const double scale = m_scale ? m_scale() : 1.0;
    return scale > 0 && enlarged.contains(position / scale);
}

void DropTargetTracker::handleEnter(const QStringList& paths, QPointF position) {
    // A drag that carries no file paths never starts tracking, so its later over events are
    // ignored too.
    if (!m_enabled || paths.isEmpty())
        return;
    m_dragging = true;
    m_hideTimer.stop();
    setHighlighted(isInside(position));
}

void DropTargetTracker::handleOver(QPointF position) {
    if (!m_enabled || !m_dragging)
        return;
    m_hideTimer.stop();
    setHighlighted(isInside(position));
}

void DropTargetTracker::handleLeave() {
    if (!m_enabled)
        return;
    m_dragging = false;
    // Crossing a child element reports leave then enter: hiding later keeps
    // the highlight from flickering.
    m_hideTimer.start();
}

void DropTargetTracker::handleDrop(const QStringList& paths, QPointF position) {
    if (!m_enabled)
        return;
    m_hideTimer.stop();
    setHighlighted(false);
    m_dragging = false;
    // The highlight is cleared before the position check, so a drop outside the target still hides
    // it.
    if (!paths.isEmpty() && isInside(position) && m_onDrop)
        runDropHandler(m_onDrop, paths);
}

void DropTargetTracker::importPaths(const QStringList& paths) {
    if (m_enabled && !paths.isEmpty() && m_onDrop)
        runDropHandler(m_onDrop, paths);
}

// This method is static and takes handler and paths by value into the coroutine frame, so the run
// does not rely on the tracker staying alive. An exception thrown while calling the handler or
// awaiting it becomes one error report.
QCoro::Task<void> DropTargetTracker::runDropHandler(DropHandler handler, QStringList paths) {
    std::optional<QString> failure;
    try {
        auto handling = handler(paths);
        co_await handling;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure)
        reportFailure(LogLevel::Error, QStringLiteral("dragDrop.errorImport"), *failure);
}

void DropTargetTracker::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        m_hideTimer.stop();
        m_dragging = false;
        setHighlighted(false);
    }
}

void DropTargetTracker::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    emit highlightChanged(highlighted);
}

} // namespace tessaly::ui
