#pragma once

#include <QCoroTask>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class MainWindow;

// The UI layer's start: language, log capture, version and FFmpeg source lines,
// the frame, then show_main_window.
QCoro::Task<void> bootstrap(MainWindow& window, CommandBridge& bridge);

} // namespace tessaly::ui
