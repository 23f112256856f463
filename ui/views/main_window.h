#pragma once

#include "ui/views/error_screen.h"
#include "ui/views/main_frame.h"
#include "ui/views/notifications.h"

#include <QMainWindow>
#include <QPointer>
#include <exception>
#include <functional>

namespace tessaly::ui {

class ErrorScreen;
class MainFrame;
class PointerPolicy;
class ShortcutRouter;
class ThemeController;

// The one main window. Created hidden by the backend; the UI layer renders its
// frame into it. The frame sits inside an error boundary: a failure while
// building or painting it replaces it by the error screen, whose "Reload app"
// runs the reload handler (the bootstrap again).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Fills a fresh frame with the panels; may throw (the boundary catches it).
    using FrameBuilder = std::function<void(MainFrame&)>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Who fills the frame. Without one the frame shows empty panels.
    void setFrameBuilder(FrameBuilder builder);
    void setReloadHandler(std::function<void()> handler);
    // Makes the inspector panel of each new frame (kept hidden until toggled).
    void setInspectorFactory(std::function<QWidget*()> factory);
    bool hasInspectorFactory() const { return bool(m_inspectorFactory); }
    // Adds a modal layer to every new frame (the blocking overlay, the help
    // dialog); the factory runs after the frame builder.
    void addOverlayFactory(std::function<QWidget*(MainFrame&)> factory);
    // How long the start-up splash stays; 0 renders without a splash.
    void setSplashDuration(int ms) { m_splashMs = ms; }

    // Builds the frame (splash, panels, notification area) inside the
    // boundary. Returns false when it failed and the error screen shows.
    bool renderFrame();

    MainFrame* frame() const { return m_frame; }
    ErrorScreen* errorScreen() const { return m_errorScreen; }
    ThemeController* theme() const { return m_theme; }
    ShortcutRouter* shortcuts() const { return m_shortcuts; }

    // Shows a notification in the frame's area (nothing on the error screen).
    NotificationCard* notify(const Notification& notification);

    // The boundary: logs "Unhandled UI error: …" and shows the error screen.
    // Safe to call from inside a paint of the frame (the switch is deferred).
    void reportRenderFailure(const std::exception& error, const QString& trail);
    // The same for an exception that left a slot or an event handler of
    // `receiver` (caught by the application object).
    void reportEventFailure(const std::exception& error, QObject* receiver);

signals:
    void frameRendered(tessaly::ui::MainFrame* frame);
    void errorScreenShown(const QString& message);

private:
    void showErrorScreen(const QString& message);
    void reload();

    FrameBuilder m_builder;
    std::function<void()> m_reloadHandler;
    std::function<QWidget*()> m_inspectorFactory;
    QList<std::function<QWidget*(MainFrame&)>> m_overlayFactories;
    int m_splashMs = 1500;
    QPointer<MainFrame> m_frame;
    QPointer<ErrorScreen> m_errorScreen;
    ThemeController* m_theme = nullptr;
    ShortcutRouter* m_shortcuts = nullptr;
    PointerPolicy* m_pointer = nullptr;
    bool m_failurePending = false;
};

} // namespace tessaly::ui
