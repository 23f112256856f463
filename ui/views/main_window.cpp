/*
 * Runs the main window's error boundary around the frame. renderFrame builds a fresh MainFrame
 * from the inspector factory, the frame builder and the overlay factories, and installs it only if
 * none of them threw; a throw during building shows the error screen at once. Later failures from
 * painting or event handling set m_failurePending, freeze the frame's updates and defer the switch
 * to the event loop. The error screen's reload runs the reload handler, or renderFrame again when
 * no handler is set.
 */
#include "ui/views/main_window.h"

#include "core/log.h"
#include "ui/views/error_screen.h"
#include "ui/views/inspector_panel.h"
#include "ui/views/main_frame.h"
#include "ui/views/splash.h"
#include "ui/views/theme.h"
#include "ui/views/window_input.h"

#include <QTimer>

namespace tessaly::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    registerBundledFonts();
    m_theme = new ThemeController(this);
    m_shortcuts = new ShortcutRouter(this);
    m_pointer = new PointerPolicy(this);
    // m_frame is null while the error screen shows, so the shortcut then does nothing.
    connect(m_shortcuts, &ShortcutRouter::inspectorToggleRequested, this, [this] {
        if (m_frame)
            m_frame->toggleInspector();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::setFrameBuilder(FrameBuilder builder) {
    m_builder = std::move(builder);
}

void MainWindow::setReloadHandler(std::function<void()> handler) {
    m_reloadHandler = std::move(handler);
}

void MainWindow::setInspectorFactory(std::function<QWidget*()> factory) {
    m_inspectorFactory = std::move(factory);
}

void MainWindow::addOverlayFactory(std::function<QWidget*(MainFrame&)> factory) {
    m_overlayFactories.append(std::move(factory));
}

bool MainWindow::renderFrame() {
    m_failurePending = false;
    MainFrame* frame = nullptr;
    try {
        frame = new MainFrame;
        if (m_inspectorFactory) {
            QWidget* inspector = m_inspectorFactory();
            frame->setInspector(inspector);
            if (auto* panel = qobject_cast<InspectorPanel*>(inspector))
                connect(panel, &InspectorPanel::closeRequested, frame,
                        [frame] { frame->setInspectorOpen(false); });
        }
        if (m_builder)
            m_builder(*frame);
        for (const auto& factory : std::as_const(m_overlayFactories))
            if (QWidget* overlay = factory(*frame))
                frame->addOverlay(overlay);
    } catch (const std::exception& error) {
        const QString trail = QStringLiteral("in mainFrame (building the frame)");
        // The half-built frame never became the central widget, so it is deleted here; whatever
        // central widget exists stays until showErrorScreen replaces it.
        delete frame;
        logging::error(unhandledUiErrorLine(&error, trail.trimmed()));
        showErrorScreen(errorScreenMessage(&error));
        return false;
    }
    if (m_splashMs > 0)
        frame->addOverlay(new SplashOverlay(frame, m_splashMs));
    m_frame = frame;
    m_errorScreen = nullptr;
    setCentralWidget(frame); // deletes whatever was there before
    emit frameRendered(frame);
    return true;
}

NotificationCard* MainWindow::notify(const Notification& notification) {
    if (!m_frame || m_failurePending)
        return nullptr;
    return m_frame->notifications()->post(notification);
}

void MainWindow::reportRenderFailure(const std::exception& error, const QString& trail) {
    // Only the first failure per frame is handled; repeated paint failures return here until
    // renderFrame clears the flag.
    if (m_failurePending || !m_frame)
        return;
    m_failurePending = true;
    logging::error(unhandledUiErrorLine(&error, trail));
    const QString message = errorScreenMessage(&error);
    // The failing widget may be inside its own paint: swap the frame out once
    // control is back in the event loop.
    m_frame->setUpdatesEnabled(false);
    // The timer is bound to this window, so the deferred switch is dropped if the window goes
    // first.
    QTimer::singleShot(0, this, [this, message] { showErrorScreen(message); });
}

void MainWindow::reportEventFailure(const std::exception& error, QObject* receiver) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    // A widget is named by its component trail in this window; any other receiver by its class
    // name, or "QObject" when receiver is null.
    reportRenderFailure(
        error,
        widget ? componentTrail(widget, this)
               : QString::fromLatin1(receiver ? receiver->metaObject()->className() : "QObject"));
}

void MainWindow::showErrorScreen(const QString& message) {
    auto* screen = new ErrorScreen(message);
    // Queued, so the reload runs after the click handler returns: reloading replaces the central
    // widget and so deletes this screen.
    connect(screen, &ErrorScreen::reloadRequested, this, &MainWindow::reload, Qt::QueuedConnection);
    m_frame = nullptr;
    m_errorScreen = screen;
    setCentralWidget(screen);
    emit errorScreenShown(message);
}

void MainWindow::reload() {
    if (m_reloadHandler)
        m_reloadHandler();
    else
        renderFrame();
}

} // namespace tessaly::ui
