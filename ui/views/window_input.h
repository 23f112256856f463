#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

namespace tessaly::ui {

// The platform name the UI layer's host reports ("macos", "debian", ...).
QString hostPlatformName();
// Apple platforms: the name contains "mac", "iphone", "ipad" or "ipod", in any case.
bool isApplePlatform(const QString& platformName);

// The window-wide shortcut rule: not an auto-repeat, neither Alt nor Shift,
// the key is the letter in either case, and the platform's command modifier
// (Command on Apple platforms, Control elsewhere) without the other one.
bool matchesShortcut(const QKeyEvent& event, QChar letter, bool applePlatform);

// Whether a widget (or one of its ancestors up to the window) is an editable
// element: a line or text editor, a spin box, a choice box, or a widget whose
// "tessalyEditable" property is true.
bool isEditableElement(const QWidget* widget);

// Routes the window's Ctrl/Cmd shortcuts (O import, S export, D track length,
// I inspector). A matching key press always has its default action
// prevented; while shortcuts are disabled (a blocking job is active or the
// help dialog is open) nothing else happens.
class ShortcutRouter : public QObject {
    Q_OBJECT
public:
    explicit ShortcutRouter(QWidget* window, QString platformName = hostPlatformName());
    ~ShortcutRouter() override;

    bool shortcutsDisabled() const { return m_blockingJobActive || m_helpOpen; }
    void setBlockingJobActive(bool active);
    void setHelpOpen(bool open);
    void setExportRunning(bool running) { m_exportRunning = running; }
    void setAnalysisRunning(bool running) { m_analysisRunning = running; }
    void setCanExport(bool canExport) { m_canExport = canExport; }

    // The track-length control decides what Ctrl/Cmd+D does when shortcuts are
    // enabled; it returns true when it consumed the key (false lets the key
    // reach the focused element).
    void setTrackLengthHandler(std::function<bool(QKeyEvent&)> handler);

signals:
    void importRequested();
    void exportRequested();
    void inspectorToggleRequested();
    void shortcutsDisabledChanged(bool disabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Action { None, Import, Export, TrackLength, Inspector };
    Action actionFor(const QKeyEvent& event) const;
    bool handle(Action action, QKeyEvent& event);
    bool belongsToWindow(QObject* object) const;
    void setDisabledParts(bool blocking, bool help);

    QPointer<QWidget> m_window;
    bool m_apple = false;
    bool m_blockingJobActive = false;
    bool m_helpOpen = false;
    bool m_exportRunning = false;
    bool m_analysisRunning = false;
    bool m_canExport = false;
    std::function<bool(QKeyEvent&)> m_trackLengthHandler;
};

// The window's pointer rules: the context menu only inside editable elements;
// wheel and touch-move only inside editable elements, scroll areas (lists that
// scroll themselves) and widgets marked with the "tessalyScrollRegion" property.
class PointerPolicy : public QObject {
    Q_OBJECT
public:
    explicit PointerPolicy(QWidget* window);
    ~PointerPolicy() override;

    static bool allowsContextMenu(const QWidget* target);
    static bool allowsWheel(const QWidget* target);
    // The choice box, slider (not a scroll bar) or spin box the target is
    // part of: the wheel never changes its value, it scrolls what is beneath.
    static QWidget* valueControlAt(QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace tessaly::ui
