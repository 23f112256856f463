#include "backend/src/backend_log.h"
#include "backend/src/lib/app_context.h"
#include "backend/src/lib/guarded_application.h"
#include "backend/src/lib/run.h"
#include "ui/sources/drop_target_tracker.h"
#include "ui/views/bootstrap.h"
#include "ui/views/main_window.h"
#include "ui/views/panels/window_assembly.h"

#include <QPointer>

int main(int argc, char** argv) {
    tessaly::backend::UiEntry ui;
    ui.createMainWindow = [](const tessaly::backend::WindowConfig&) -> QMainWindow* {
        return new tessaly::ui::MainWindow;
    };
    ui.load = [](QMainWindow& window, tessaly::CommandBridge& bridge, const QStringList& files) {
        // Captured UI lines go to the backend log at the level the UI gives.
        tessaly::ui::setLogForwarder([](tessaly::LogLevel level, const QString& message) {
            if (auto* log = tessaly::backend::BackendLog::current())
                log->write(level, QStringLiteral("ui"), message);
        });
        auto& mainWindow = static_cast<tessaly::ui::MainWindow&>(window);
        // An exception out of any slot or event handler shows the error
        // screen (with Reload) instead of ending the process.
        if (auto* app = tessaly::backend::GuardedApplication::current())
            app->setExceptionHandler([window = QPointer<tessaly::ui::MainWindow>(&mainWindow)](
                                         const std::exception& error, QObject* receiver) {
                if (window)
                    window->reportEventFailure(error, receiver);
            });
        // The panels, the workspace behind them and the system's dialogs and
        // sound output; the bootstrap then renders them inside its frame.
        QPointer<tessaly::ui::WindowAssembly> assembly =
            &tessaly::ui::assembleMainWindow(mainWindow, bridge);
        // Files from the command line arrive once the window shows, through
        // the same path as a drop.
        tessaly::ui::bootstrap(mainWindow, bridge)
            .then(
                [assembly, files] {
                    if (assembly && !files.isEmpty())
                        assembly->dropTracker().importPaths(files);
                },
                [](const std::exception&) {});
    };
    return tessaly::backend::run(argc, argv, ui);
}
