#pragma once

#include "ui/engine/job_types.h"

#include <QStringList>

namespace tessaly::ui {

// Splits a piece of process output into log lines: breaks at line feeds (a
// carriage return directly before one belongs to the break, a lone one stays
// in the line), cuts trailing white space, drops empty lines. Each piece is
// split on its own.
QStringList splitJobOutputLines(const QString& piece);

// The log writer of one job: every line of a piece becomes one info message
// "[job:{queue}] [{kind}] [{jobId}] {line}".
TextHandler makeJobLogWriter(JobQueue queue, const QString& kind, const QString& jobId);

} // namespace tessaly::ui
