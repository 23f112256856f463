#pragma once

#include "core/log.h"

#include <QCoroTask>
#include <functional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class JobScheduler;
class MainWindow;

// Receives every captured line (text without prefix) at its backend level;
// the application passes the backend log's writer here.
using LogForwarder = std::function<void(LogLevel, const QString&)>;
void setLogForwarder(LogForwarder forwarder);

// Shows every captured warn and error line as a notification in the window
// (once per window; the bootstrap does this).
void routeLogNotifications(MainWindow& window);

// Keeps the window's shortcut rules in step with the jobs: a blocking job
// disables the shortcuts, an export or a required analysis holds some back
// (once per window; the bootstrap does this with the shared scheduler).
void followJobStates(MainWindow& window, JobScheduler& scheduler);

// The UI layer's start in the main window: selects the language, installs log
// capture, starts the version and FFmpeg source lines, renders the frame (with
// its splash) and, once that render is done, asks the backend to show the
// window. "Reload app" on the error screen runs it again.
QCoro::Task<void> bootstrap(MainWindow& window, CommandBridge& bridge);

// The start-up log lines: "app version: 1.0.9", then "ffmpeg binary: internal"
// or "external" (a warning when the source cannot be asked for).
QCoro::Task<void> logStartupLines(CommandBridge& bridge);

} // namespace tessaly::ui
