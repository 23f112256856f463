#pragma once

#include <QString>
#include <functional>

namespace tessaly {

// The UI layer's one logging facility with five levels. Log capture installs a
// sink that keeps, forwards and notifies; without one, lines go to stderr.
enum class LogLevel { Log, Debug, Info, Warn, Error };

QString logLevelName(LogLevel level); // "log", "debug", ...

using LogSink = std::function<void(LogLevel, const QString&)>;

namespace logging {

// Replaces the sink; returns the previous one. An empty sink restores stderr.
LogSink setSink(LogSink sink);
void write(LogLevel level, const QString& message);
// The default output that a capturing sink passes lines on to.
void writeToStderr(LogLevel level, const QString& message);

inline void log(const QString& message) {
    write(LogLevel::Log, message);
}
inline void debug(const QString& message) {
    write(LogLevel::Debug, message);
}
inline void info(const QString& message) {
    write(LogLevel::Info, message);
}
inline void warn(const QString& message) {
    write(LogLevel::Warn, message);
}
inline void error(const QString& message) {
    write(LogLevel::Error, message);
}

} // namespace logging
} // namespace tessaly
