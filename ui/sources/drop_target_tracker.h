#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace tessaly::ui {

// Follows the window's drag-and-drop events and decides when the audio
// list's drop highlight shows and when a drop imports. Widget-free: the
// window feeds it events and reads the highlight.
class DropTargetTracker : public QObject {
    Q_OBJECT
public:
    static constexpr double kMarginPixels = 8;
    static constexpr int kHideDelayMs = 120;

    // The drop target (the list body, else the whole panel) in window
    // coordinates; none when it is not shown.
    using TargetArea = std::function<std::optional<QRectF>()>;
    // The display's scale factor: positions may arrive in device pixels.
    using ScaleFactor = std::function<double()>;
    using DropHandler = std::function<QCoro::Task<void>(QStringList paths)>;

    DropTargetTracker(TargetArea area, ScaleFactor scale, DropHandler onDrop,
                      QObject* parent = nullptr);

    void handleEnter(const QStringList& paths, QPointF position);
    void handleOver(QPointF position);
    void handleLeave();
    void handleDrop(const QStringList& paths, QPointF position);
    // Imports paths exactly as a drop onto the target would (files given on
    // the command line).
    void importPaths(const QStringList& paths);

    // Disabled while an export runs: events are ignored and the highlight
    // goes away at once.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    bool isHighlighted() const { return m_highlighted; }
    bool isDragging() const { return m_dragging; }
    bool isHidePending() const { return m_hideTimer.isActive(); }

    // Inside the target enlarged by the margin, as reported or after dividing
    // by the scale factor.
    bool isInside(QPointF position) const;

signals:
    void highlightChanged(bool highlighted);

private:
    void setHighlighted(bool highlighted);
    static QCoro::Task<void> runDropHandler(DropHandler handler, QStringList paths);

    TargetArea m_area;
    ScaleFactor m_scale;
    DropHandler m_onDrop;
    QTimer m_hideTimer;
    bool m_enabled = true;
    bool m_dragging = false;
    bool m_highlighted = false;
};

} // namespace tessaly::ui
