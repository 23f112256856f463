/*
 * Starts the UI layer: bootstrap picks the language, installs console capture with the shared
 * forwarder, and hooks log notifications and job-state tracking onto the window. It then starts
 * the start-up log lines without waiting for them, installs the inspector and blocking-overlay
 * factories, sets a reload handler that runs bootstrap again, renders the frame and queues the
 * show-window call. Each window hookup is guarded by a dynamic property or a presence check on the
 * window, so a rerun through "Reload app" adds no second connection or factory. The forwarder is
 * one function-local value that setLogForwarder overwrites and bootstrap hands to the capture
 * install.
 */
#include "ui/views/bootstrap.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "ui/engine/console_capture.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/engine/job_views.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/i18n/qt_translations.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/inspector_panel.h"
#include "ui/views/main_window.h"
#include "ui/views/save_dialog.h"
#include "ui/views/window_input.h"

#include <QPointer>
#include <QTimer>

namespace tessaly::ui {

namespace {

// A function-local static exists from its first use, whatever the static initialisation order, and
// setLogForwarder and bootstrap share this one instance.
LogForwarder& forwarder() {
    static LogForwarder value;
    return value;
}

// Only Error becomes an error notification; every other level that reaches this becomes a warning.
NotificationType notificationTypeOf(LogLevel level) {
    return level == LogLevel::Error ? NotificationType::Error : NotificationType::Warning;
}

} // namespace

void followJobStates(MainWindow& window, JobScheduler& scheduler) {
    // The property marks the window as already wired, so a second call (bootstrap rerun on reload)
    // returns before connecting again.
    if (window.property("tessalyJobStatesFollowed").toBool())
        return;
    window.setProperty("tessalyJobStatesFollowed", true);
    // The guard lets update return early once the router has been destroyed; the scheduler is
    // captured by reference and must outlive the connection.
    QPointer<ShortcutRouter> router(window.shortcuts());
    auto update = [router, &scheduler] {
        if (!router)
            return;
        const std::optional<JobRecord> blocking = activeBlockingJob(scheduler);
        router->setBlockingJobActive(blocking.has_value());
        // Export counts as running only when the active blocking job is a track export.
        router->setExportRunning(blocking && blocking->kind == job_kinds::kExportTracks);
        router->setAnalysisRunning(hasActiveRequiredAnalysis(scheduler));
    };
    // Run once now so the router reflects jobs already queued before the connection exists.
    update();
    QObject::connect(&scheduler, &JobScheduler::changed, window.shortcuts(), update);
}

void routeLogNotifications(MainWindow& window) {
    if (window.property("tessalyNotificationsRouted").toBool())
        return;
    window.setProperty("tessalyNotificationsRouted", true);
    // The window is the connection's context, so the connection ends with the window that the
    // lambda captures by reference.
    QObject::connect(&ConsoleCapture::shared(), &ConsoleCapture::notificationRequested, &window,
                     [&window](LogLevel level, const QString& text) {
                         Notification n;
                         n.type = notificationTypeOf(level);
                         n.description = text;
                         window.notify(n);
                     });
}

namespace {

QCoro::Task<void> showMainWindow(CommandBridge& bridge) {
    // Failures are logged and not rethrown, so the fire-and-forget caller never receives an
    // exception.
    try {
        co_await bridge.invoke(QStringLiteral("show_main_window"), QJsonObject{});
    } catch (const std::exception& error) {
        logging::error(translate(QStringLiteral("main.failedShowMainWindow")) + QLatin1Char(' ') +
                       failureText(error));
    }
}

// The show-window trigger: after the first render, a 0 ms timer; it belongs
// to the window, so it is cancelled if the window goes away first.
void scheduleShowWindow(MainWindow& window, CommandBridge& bridge) {
    // The window is the timer's context, so the timer is dropped if the window dies first; .then
    // starts the task without awaiting it.
    QTimer::singleShot(0, &window, [&bridge] { showMainWindow(bridge).then([] {}); });
}

} // namespace

void setLogForwarder(LogForwarder value) {
    forwarder() = std::move(value);
}

QCoro::Task<void> logStartupLines(CommandBridge& bridge) {
    // Logged before the await, so the version line appears even when the backend call fails.
    logging::info(QStringLiteral("app version: ") + QStringLiteral(TESSALY_VERSION));
    try {
        const QJsonValue reply =
            co_await bridge.invoke(QStringLiteral("get_external_binary_overrides"), QJsonObject{});
        const QJsonValue path = reply.toObject().value(QStringLiteral("ffmpegPath"));
        // A missing, non-string or whitespace-only path counts as internal, e.g. "  " logs
        // "internal".
        const bool external = path.isString() && !path.toString().trimmed().isEmpty();
        logging::info(QStringLiteral("ffmpeg binary: ") +
                      (external ? QStringLiteral("external") : QStringLiteral("internal")));
        // The one notice of an unusable override, naming the path and why.
        const QJsonValue problem = reply.toObject().value(QStringLiteral("ffmpegProblem"));
        // A problem string is reported only alongside a real external path; with the internal
        // binary it is ignored.
        if (external && problem.isString())
            logging::error(
                FfmpegRunner::unusableOverrideMessage(path.toString(), problem.toString()));
    } catch (const std::exception& error) {
        // On failure neither the binary line nor the problem line is logged, only this warning.
        logging::warn(QStringLiteral("Failed to resolve ffmpeg binary status: ") +
                      failureText(error));
    }
}

QCoro::Task<void> bootstrap(MainWindow& window, CommandBridge& bridge) {
    // 1. Language: decided before anything is rendered; failures mean English.
    selectLanguage(&systemLocaleName);
    // Qt's own strings follow the language just chosen, before any widget is built.
    installQtTranslations(activeLanguage());

    // 2. Log capture, before anything else logs (a second install does nothing).
    ConsoleCapture::shared().install(forwarder());
    routeLogNotifications(window);
    followJobStates(window, JobScheduler::shared());

    // 3. The start-up lines run beside the first render.
    logStartupLines(bridge).then([] {});

    // 4. The frame, inside the window's error boundary; then the trigger that
    // shows the window, which lies outside the boundary.
    if (!window.hasInspectorFactory()) {
        // Set only when absent, so a reload keeps the factory already installed.
        window.setInspectorFactory([&bridge]() -> QWidget* {
            // One static dialog is shared by every inspector this factory builds, across reloads.
            static QtSaveFileDialog dialog;
            auto* inspector = new InspectorPanel(JobScheduler::shared(),
                                                 ConsoleCapture::shared().buffer(), bridge, dialog);
            inspector->loadFfmpegSource(FfmpegRunner::shared());
            return inspector;
        });
    }
    // The property keeps a reload from adding a second overlay factory.
    if (!window.property("tessalyBlockingOverlay").toBool()) {
        window.setProperty("tessalyBlockingOverlay", true);
        window.addOverlayFactory(
            [](MainFrame&) -> QWidget* { return new BlockingOverlay(JobScheduler::shared()); });
    }
    QPointer<MainWindow> guard(&window);
    // The QPointer makes a reload requested after the window was destroyed do nothing.
    window.setReloadHandler([guard, &bridge] {
        if (guard)
            bootstrap(*guard, bridge).then([] {});
    });
    window.renderFrame();
    // The zero-delay timer fires only once control returns to the event loop, after this render.
    scheduleShowWindow(window, bridge);
    co_return;
}

} // namespace tessaly::ui
