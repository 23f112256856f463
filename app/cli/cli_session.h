#pragma once

#include "app/cli/cli_options.h"
#include "app/cli/cli_report.h"
#include "ui/export/export_job.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {
class Workspace;
class MemoryPreferenceStore;
} // namespace tessaly::ui

namespace tessaly::cli {

class Console;
class OutputChooser;

enum ExitCode { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

// One run of the command-line tool over a Workspace: check the inputs, apply
// the settings, import, wait for the analysis, print the plan and export.
class CliSession {
public:
    CliSession(CliOptions options, CommandBridge& bridge, Console& console);
    ~CliSession();

    // Runs to the end in nested event loops; returns the exit status.
    int run();
    // Ctrl+C: cancels every job (FFmpeg is killed) and makes run() wind down.
    void interrupt();

private:
    int checkInputs();
    int prepareOutputFolder();
    int applySettingsBeforeImport();
    int import();
    void applySettingsAfterImport();
    int waitForAnalysis();
    int exportTracks();
    int windDown();
    void printReport(const std::optional<ExportOutcome>& exported) const;
    void waitUntil(const std::function<bool()>& done, const std::function<void()>& onTick = {});

    CliOptions m_options;
    Console& m_console;
    std::unique_ptr<ui::MemoryPreferenceStore> m_store;
    std::unique_ptr<OutputChooser> m_chooser;
    std::unique_ptr<ui::Workspace> m_workspace;
    QStringList m_paths;
    QString m_parentFolder;
    QElapsedTimer m_clock;

    bool m_interrupted = false;
    bool m_exporting = false;
    bool m_importDone = true;
    bool m_exportDone = true;
    std::optional<ui::ExportProgress> m_lastProgress;
};

} // namespace tessaly::cli
