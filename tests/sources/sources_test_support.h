#pragma once

#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "core/log.h"
#include "tests/support/fixtures.h"
#include "ui/engine/ffmpeg_runner.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QTemporaryDir>
#include <memory>

namespace tessaly::test {

// A bridge answering the real backend commands.
inline std::unique_ptr<CommandBridge> makeBackendBridge() {
    auto bridge = std::make_unique<CommandBridge>();
    backend::register_backend_commands(*bridge, backend::AppCliState{});
    return bridge;
}

// One folder of generated audio shared by all tests of the binary, so each
// fixture is encoded once.
inline QString fixturePath(const QString& name, const QList<FixturePiece>& pieces,
                           const QStringList& extraArgs = {}, int rate = 44100, int channels = 1) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!QFile::exists(path))
        makeAudioFixture(path, pieces, extraArgs, rate, channels);
    return path;
}

// Writes raw bytes into a fresh file of the shared folder.
inline QString writeBytes(const QString& name, const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Collects every log line while alive.
class LogCapture {
public:
    LogCapture() {
        m_previous = logging::setSink([this](LogLevel level, const QString& line) {
            m_lines.append({level, line});
        });
    }
    ~LogCapture() { logging::setSink(m_previous); }

    const QList<QPair<LogLevel, QString>>& lines() const { return m_lines; }
    QStringList at(LogLevel level) const {
        QStringList found;
        for (const auto& [lineLevel, text] : m_lines) {
            if (lineLevel == level)
                found << text;
        }
        return found;
    }

private:
    LogSink m_previous;
    QList<QPair<LogLevel, QString>> m_lines;
};

} // namespace tessaly::test
