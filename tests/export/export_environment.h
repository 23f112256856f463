#pragma once

#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "core/log.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/export_folders.h"
#include "ui/sources/analysis_readiness.h"
#include "ui/sources/audio_file_entry.h"
#include "ui/sources/media_probe.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <memory>

namespace tessaly::test {

// The real backend commands, scheduler and FFmpeg runner in a temporary folder.
struct ExportEnvironment {
    ExportEnvironment() {
        backend::register_backend_commands(bridge, backend::AppCliState{});
        runner = std::make_unique<ui::FfmpegRunner>(bridge);
        runners = std::make_unique<ui::JobRunners>(scheduler);
    }

    // A cancelled job's body may still be finishing (a backend command on the
    // pool, a killed FFmpeg): let it end before the objects it uses go away.
    ~ExportEnvironment() {
        for (int i = 0; i < 10; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QTest::qWait(20);
        }
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    CommandBridge bridge;
    ui::JobScheduler scheduler;
    std::unique_ptr<ui::FfmpegRunner> runner;
    std::unique_ptr<ui::JobRunners> runners;
    QTemporaryDir dir;
};

// Collects log lines while it lives.
struct LogRecorder {
    LogRecorder() {
        previous = logging::setSink([this](LogLevel level, const QString& line) {
            lines.append({level, line});
        });
    }
    ~LogRecorder() { logging::setSink(previous); }

    QStringList at(LogLevel level) const {
        QStringList result;
        for (const auto& [lineLevel, text] : lines)
            if (lineLevel == level)
                result.append(text);
        return result;
    }

    QList<std::pair<LogLevel, QString>> lines;
    LogSink previous;
};

// Answers the folder dialog as a person would, and remembers what it was asked.
struct ScriptedChooser : ui::DirectoryChooser {
    std::optional<QString> answer;
    QStringList startFolders;
    QStringList titles;
    std::optional<QString> chooseDirectory(const QString& title, const QString& start) override {
        titles.append(title);
        startFolders.append(start);
        return answer;
    }
};

// A measured source file; its id is its path unless given.
inline ui::AudioFileEntry sourceEntry(const QString& path, double duration,
                                      const QString& id = QString()) {
    ui::AudioFileEntry entry;
    entry.id = id.isEmpty() ? path : id;
    entry.path = path;
    entry.duration = duration;
    return entry;
}

// The readiness of an analysis that is done: an export may start.
inline ui::AnalysisReadiness analysisReady() {
    return ui::AnalysisReadiness{false, false, true};
}

// Every entry of the folder, hidden ones (unfinished tracks) included.
inline QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace tessaly::test
