#include "backend/src/lib/app_context.h"
#include "backend/src/lib/run.h"
#include "ui/views/bootstrap.h"
#include "ui/views/main_window.h"

int main(int argc, char** argv) {
    tessaly::backend::UiEntry ui;
    ui.createMainWindow = [](const tessaly::backend::WindowConfig&) -> QMainWindow* {
        return new tessaly::ui::MainWindow;
    };
    ui.load = [](QMainWindow& window, tessaly::CommandBridge& bridge) {
        tessaly::ui::bootstrap(static_cast<tessaly::ui::MainWindow&>(window), bridge)
            .then([] {}, [](const std::exception&) {});
    };
    return tessaly::backend::run(argc, argv, ui);
}
