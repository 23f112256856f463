#include "backend/src/backend_log.h"
#include "backend/src/lib/app_context.h"
#include "backend/src/lib/run.h"
#include "ui/views/bootstrap.h"
#include "ui/views/main_window.h"
#include "ui/views/panels/window_assembly.h"

int main(int argc, char** argv) {
    tessaly::backend::UiEntry ui;
    ui.createMainWindow = [](const tessaly::backend::WindowConfig&) -> QMainWindow* {
        return new tessaly::ui::MainWindow;
    };
    ui.load = [](QMainWindow& window, tessaly::CommandBridge& bridge) {
        // Captured UI lines go to the backend log at the level the UI gives.
        tessaly::ui::setLogForwarder([](tessaly::LogLevel level, const QString& message) {
            if (auto* log = tessaly::backend::BackendLog::current())
                log->write(level, QStringLiteral("ui"), message);
        });
        auto& mainWindow = static_cast<tessaly::ui::MainWindow&>(window);
        // The panels, the workspace behind them and the system's dialogs and
        // sound output; the bootstrap then renders them inside its frame.
        tessaly::ui::assembleMainWindow(mainWindow, bridge);
        tessaly::ui::bootstrap(mainWindow, bridge)
            .then([] {}, [](const std::exception&) {});
    };
    return tessaly::backend::run(argc, argv, ui);
}
