/*
 * Sends every log line to one replaceable, process-wide sink, and falls back to stderr when none
 * is set.
 */
#include "core/log.h"

#include <QMutex>
#include <cstdio>

namespace tessaly {

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Log:
        return QStringLiteral("log");
    case LogLevel::Debug:
        return QStringLiteral("debug");
    case LogLevel::Info:
        return QStringLiteral("info");
    case LogLevel::Warn:
        return QStringLiteral("warn");
    case LogLevel::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("log");
}

namespace logging {
namespace {
QMutex sinkMutex;
// A function-local static, so the sink is built on first use whatever the order of static
// initialisation.
LogSink& currentSink() {
    static LogSink sink;
    return sink;
}
} // namespace

LogSink setSink(LogSink sink) {
    QMutexLocker lock(&sinkMutex);
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void writeToStderr(LogLevel level, const QString& message) {
    const QByteArray line =
        QStringLiteral("[%1] %2\n").arg(logLevelName(level).toUpper(), message).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

void write(LogLevel level, const QString& message) {
    LogSink sink;
    {
        QMutexLocker lock(&sinkMutex);
        // The sink is copied under the lock and called outside it. A sink that logs or calls
        // setSink therefore does not block on the non-recursive mutex.
        sink = currentSink();
    }
    if (sink)
        sink(level, message);
    else
        writeToStderr(level, message);
}

} // namespace logging
} // namespace tessaly
