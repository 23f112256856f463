#pragma once

#include <QMainWindow>
#include <functional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::backend {

struct WindowConfig;

// The UI layer's half of start-up: it makes the main window (hidden, from the
// configuration) and, once the setup step ran, loads itself into it with the
// files given on the command line (absolute, in order) to import.
struct UiEntry {
    std::function<QMainWindow*(const WindowConfig&)> createMainWindow;
    std::function<void(QMainWindow&, CommandBridge&, const QStringList& files)> load;
};

// Starts Tessaly: command line ("--help" and "--version" print and return
// before any window or display is needed), state, setup step, log, commands, context,
// event loop, hidden main window. Returns the process's exit status.
int run(int argc, char** argv, const UiEntry& ui);

} // namespace tessaly::backend
