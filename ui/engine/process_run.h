#pragma once

#include "ui/engine/process_types.h"

#include <QCoroTask>
#include <QStringList>

namespace tessaly::ui {

// Starts `program` with `args` (no shell) and collects both outputs. With a
// signal or handlers it streams: each output has its own UTF-8 decoder, and
// pending text goes to the handlers once per event-loop turn (handler
// failures are swallowed). The child gets its own process group, and a set
// signal kills the whole group.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList args, ExecutionOptions options);

// Kills every process started by runProcess that still runs. Connected to
// the application's aboutToQuit so that no FFmpeg outlives Tessaly.
int killAllRunningProcesses();

} // namespace tessaly::ui
