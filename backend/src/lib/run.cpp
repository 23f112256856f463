#include "backend/src/lib/run.h"

#include "backend/src/app_state.h"
#include "backend/src/backend_log.h"
#include "backend/src/binary_overrides.h"
#include "backend/src/commands.h"
#include "backend/src/lib/app_context.h"
#include "backend/src/lib/guarded_application.h"
#include "backend/src/lib/startup_arguments.h"
#include "backend/src/lib/window_registry.h"
#include "backend/src/menu/menu.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace tessaly::backend {

namespace {

const char* kLibTarget = "tessaly_lib";

void log_backend(LogLevel level, const QString& message) {
    if (auto* log = BackendLog::current())
        log->write(level, QLatin1String(kLibTarget), message);
    logging::writeToStderr(level, message);
}

// Qt's own components are limited to warnings and above in the log file.
void qt_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return;
    case QtWarningMsg:
        log_backend(LogLevel::Warn, message);
        return;
    case QtCriticalMsg:
    case QtFatalMsg:
        log_backend(LogLevel::Error, message);
        return;
    }
}

} // namespace

int run(int argc, char** argv, const UiEntry& ui) {
    // 1. The command line, before anything else: help and version need no
    // display.
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const auto early = parse_startup_arguments(rawArguments, QDir::currentPath());
    if (early.action != StartupArguments::Action::Run) {
        const QString text = early.action == StartupArguments::Action::Help
                                 ? startup_help_text()
                                 : startup_version_text();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    const AppCliState state = binary_overrides::parse_external_binary_overrides(argc, argv);
    const std::optional<QString> wrapperPath = state.ffmpegPath;

    // 2. The shell.
    GuardedApplication app(argc, argv);
    app_paths::configureApplicationIdentity();
    QGuiApplication::setDesktopFileName(QLatin1String(app_paths::kApplicationId));
    // The same logo the installed icon theme carries.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.svg")));
    // Files are read once Qt took its own options (-style, -platform, ...) out.
    const auto startup =
        parse_startup_arguments(QApplication::arguments().mid(1), QDir::currentPath());
    for (const QString& option : startup.unknownOptions)
        std::fprintf(stderr, "tessaly: ignoring unknown option %s (see tessaly --help)\n",
                     option.toLocal8Bit().constData());

    // 3. State registry.
    StateRegistry registry;
    registry.manage(state);

    // 4. The setup step, run once the main window exists.
    auto setupStep = [wrapperPath]() {
        if (auto error = binary_overrides::configure_external_binary_wrappers(
                app_paths::cacheDirectory(), wrapperPath))
            log_backend(LogLevel::Warn,
                        QStringLiteral("Failed to configure external ffmpeg wrappers: ") + *error);
        // Checked once, before any audio file meets it; the UI layer shows
        // the finding (get_external_binary_overrides).
        if (wrapperPath)
            binary_overrides::set_external_ffmpeg_problem(
                binary_overrides::check_external_ffmpeg(*wrapperPath));
    };

    // 5. Facilities: the log file (dialogs, URL opener and system information
    // are Qt's own and need no set-up).
    BackendLog log(app_paths::logFilePath());
    BackendLog::setCurrent(&log);
    qInstallMessageHandler(qt_message_handler);

    // 6. Commands.
    CommandBridge bridge;
    CommandBridge::setCurrent(&bridge);
    WindowRegistry windows;
    register_backend_commands(bridge, *registry.get<AppCliState>());
    register_window_commands(bridge, windows);

    // 7. The application context, on a thread with an 8 MiB stack.
    AppContext context;
    bool contextFailed = false;
    if (!run_on_large_stack([&context] { context = build_app_context(); }, contextFailed))
        qFatal("unable to create thread with 8MiB stack");
    if (contextFailed) {
        std::fputs("Tessaly: the application context failed during creation\n", stderr);
        std::exit(101);
    }

    // 8–10. When the loop runs: the hidden main window, its menu, the setup
    // step, then the UI layer.
    QMainWindow* mainWindow = nullptr;
    QTimer::singleShot(0, &app, [&]() {
        mainWindow = ui.createMainWindow(context.window);
        mainWindow->setWindowTitle(context.window.title);
        mainWindow->setMinimumSize(context.window.minimumSize);
        mainWindow->resize(context.window.initialSize);
        windows.add(context.window.label, mainWindow);
        menu::install_menu(*mainWindow,
                           [&windows](const QString& label) { return windows.find(label); });
        setupStep();
        ui.load(*mainWindow, bridge, startup.files);
    });

    const int status = app.exec();
    binary_overrides::remove_external_binary_wrappers();
    delete mainWindow;
    CommandBridge::setCurrent(nullptr);
    BackendLog::setCurrent(nullptr);
    qInstallMessageHandler(nullptr);
    return status;
}

} // namespace tessaly::backend
