#pragma once

#include "backend/src/app_state.h"
#include "backend/src/binary_overrides.h"
#include "backend/src/commands.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tessaly::test {

// Runs the event loop until `done` holds; gives up after a generous limit so
// a broken test fails instead of hanging (the limit is no speed claim).
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets queued calls (resumed waiters, flushes) run.
inline void pumpEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Collects every logged line while alive.
class LogCollector {
public:
    LogCollector() {
        auto lines = m_lines;
        m_previous = logging::setSink([lines](LogLevel level, const QString& message) {
            lines->append({level, message});
        });
    }
    ~LogCollector() { logging::setSink(std::move(m_previous)); }
    QList<QPair<LogLevel, QString>>& lines() { return *m_lines; }

private:
    std::shared_ptr<QList<QPair<LogLevel, QString>>> m_lines =
        std::make_shared<QList<QPair<LogLevel, QString>>>();
    LogSink m_previous;
};

// A bridge with the backend's commands and the given --ffmpeg-path state.
inline std::unique_ptr<CommandBridge> makeBridge(std::optional<QString> ffmpegPath) {
    auto bridge = std::make_unique<CommandBridge>();
    backend::AppCliState state;
    state.ffmpegPath = std::move(ffmpegPath);
    backend::register_backend_commands(*bridge, state);
    return bridge;
}

// Writes a small shell program and points the external FFmpeg wrapper at it,
// as --ffmpeg-path would; returns the bridge that reports the override.
inline std::unique_ptr<CommandBridge> bridgeForStandIn(const QTemporaryDir& dir,
                                                       const QByteArray& script) {
    const QString path = dir.filePath(QStringLiteral("stand-in.sh"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto error = backend::binary_overrides::configure_external_binary_wrappers(
        app_paths::cacheDirectory(), path);
    EXPECT_FALSE(error.has_value()) << (error ? error->toStdString() : std::string());
    return makeBridge(path);
}

// True while the process exists and is not a zombie.
inline bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace tessaly::test
