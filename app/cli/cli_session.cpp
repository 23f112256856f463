/*
 * Drives one command-line run over a Workspace. run() calls checkInputs, prepareOutputFolder,
 * applySettingsBeforeImport, import and waitForAnalysis in that order and stops at the first code
 * that is not success; it then either reports the plan or exports. Each asynchronous stage is
 * awaited through waitUntil, a nested event loop that re-checks a condition every 100 ms and on
 * every Workspace change. interrupt() only sets m_interrupted and cancels jobs; run() checks that
 * flag after each step and hands over to windDown. Settings are applied in two halves around the
 * import: silence and track settings before it, title, format, preset and forced cuts after it.
 */
#include "app/cli/cli_session.h"

#include "app/cli/cli_console.h"
#include "core/failure.h"
#include "ui/engine/job_scheduler.h"
#include "ui/engine/process_run.h"
#include "ui/export/export_book.h"
#include "ui/export/export_folders.h"
#include "ui/export/export_naming.h"
#include "ui/export/export_playlist.h"
#include "ui/export/formats/export_formats.h"
#include "ui/session/memory_preference_store.h"
#include "ui/session/workspace.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>

namespace tessaly::cli {

// Answers the folder dialog with the --output folder (or the first file's).
class OutputChooser final : public ui::DirectoryChooser {
public:
    // Set by prepareOutputFolder; chooseDirectory ignores its arguments and always answers with
    // this value, so the export never waits on a dialog.
    QString folder;
    std::optional<QString> chooseDirectory(const QString&, const QString&) override {
        return folder;
    }
};

namespace {

void writeStdout(const QString& text) {
    writeOutput(stdout, text.toUtf8());
}

// The limit for winding down after a cancel; FFmpeg is killed at once, so
// this only guards against a job that never ends.
constexpr int kWindDownLimitMs = 30000;

} // namespace

// The store and chooser exist before the Workspace, which gets raw pointers to them. Because
// m_workspace is declared after them, it is destroyed first and never outlives what it points to.
// The job count is only changed when --jobs was given.
CliSession::CliSession(CliOptions options, CommandBridge& bridge, Console& console)
    : m_options(std::move(options)), m_console(console),
      m_store(std::make_unique<ui::MemoryPreferenceStore>()),
      m_chooser(std::make_unique<OutputChooser>()) {
    m_workspace = std::make_unique<ui::Workspace>(
        bridge, ui::WorkspaceDevices{nullptr, m_chooser.get(), nullptr, m_store.get()});
    if (m_options.jobs)
        m_workspace->setParallelJobs(*m_options.jobs);
}

CliSession::~CliSession() {
    // The runner must outlive the job bodies that still use it.
    m_workspace->scheduler().cancelAll();
    // Job bodies still running after the cancel use the workspace. Without this wait, they would
    // run on after it is destroyed. Unlike windDown, this wait has no time limit.
    waitUntil([this] { return m_workspace->analysis().bodiesInFlight() == 0; });
}

// Returns at once if the condition already holds, so no loop starts. The timer catches changes the
// workspace does not signal, such as m_importDone set by a task continuation. onTick runs before
// each check, so a progress callback draws the state the check is about to see. The connections
// use the local loop as context, so they end with it.
void CliSession::waitUntil(const std::function<bool()>& done, const std::function<void()>& onTick) {
    if (done())
        return;
    QEventLoop loop;
    QTimer ticker;
    const auto check = [&] {
        if (onTick)
            onTick();
        if (done())
            loop.quit();
    };
    QObject::connect(&ticker, &QTimer::timeout, &loop, check);
    QObject::connect(m_workspace.get(), &ui::Workspace::changed, &loop, check);
    ticker.start(100);
    loop.exec();
}

// Can be reached both from the interrupt watcher and from a closed output, so a second call does
// nothing. Processes are killed before the jobs are cancelled, so cancelled jobs are not left
// waiting on FFmpeg.
void CliSession::interrupt() {
    if (m_interrupted)
        return;
    m_interrupted = true;
    m_console.setQuiet(true);
    ui::killAllRunningProcesses();
    m_workspace->scheduler().cancelAll();
}

int CliSession::run() {
    m_clock.start();
    // The order matters: checkInputs fills m_paths, which every later step uses. The output folder
    // is checked before the analysis, which can be long.
    for (auto step : {&CliSession::checkInputs, &CliSession::prepareOutputFolder,
                      &CliSession::applySettingsBeforeImport, &CliSession::import,
                      &CliSession::waitForAnalysis}) {
        const int code = (this->*step)();
        // The interruption takes precedence over the step's own code. A step that fails or returns
        // early after Ctrl+C still goes through windDown and exits with 130.
        if (m_interrupted)
            return windDown();
        if (code != kExitSuccess)
            return code;
    }
    // In text mode, waitForAnalysis has already printed the table and the totals, so printReport
    // only adds output here when JSON was asked for.
    if (m_options.planOnly) {
        printReport(std::nullopt);
        return kExitSuccess;
    }
    const int code = exportTracks();
    return m_interrupted ? windDown() : code;
}

int CliSession::checkInputs() {
    // The first missing, non-file or unreadable input stops the run with a failure. m_paths keeps
    // absolute paths in the order given.
    for (const QString& given : m_options.files) {
        const QFileInfo info(given);
        QString problem;
        if (!info.exists())
            problem = QStringLiteral("no such file");
        else if (!info.isFile())
            problem = QStringLiteral("not a file");
        else if (!info.isReadable())
            problem = QStringLiteral("permission denied");
        if (!problem.isEmpty()) {
            m_console.message(QStringLiteral("cannot read '%1': %2").arg(given, problem));
            return kExitFailure;
        }
        m_paths.append(info.absoluteFilePath());
    }
    // The preset must be one the format offers for these files.
    const QString format =
        m_options.format.value_or(ui::exportChoiceForImportedFile(m_paths.first()).format);
    if (m_options.preset) {
        const QStringList offered = ui::offeredPresets(format, m_paths);
        if (!offered.contains(*m_options.preset)) {
            m_console.message(
                QStringLiteral("--preset: '%1' is not offered for %2 with these files; one of: %3")
                    .arg(*m_options.preset, format, offered.join(QStringLiteral(", "))));
            return kExitUsage;
        }
    }
    return kExitSuccess;
}

int CliSession::prepareOutputFolder() {
    // The --output folder is made absolute; without it, the folder that holds the first input is
    // used.
    m_parentFolder = m_options.outputFolder ? QFileInfo(*m_options.outputFolder).absoluteFilePath()
                                            : QFileInfo(m_paths.first()).absolutePath();
    m_chooser->folder = m_parentFolder;
    // A plan-only run writes nothing, so the folder need not exist or be writable.
    if (m_options.planOnly)
        return kExitSuccess;
    const QFileInfo info(m_parentFolder);
    if (info.exists() && !info.isDir()) {
        m_console.message(QStringLiteral("output folder '%1' is not a folder").arg(m_parentFolder));
        return kExitFailure;
    }
    // Checked before the analysis, which may take long, but created only
    // when the export starts, so a failed run leaves no empty folder behind.
    QString existing = m_parentFolder;
    // Walks up to the nearest existing ancestor: for /a/b/c where only /a exists, existing becomes
    // /a. The probe then shows whether the missing folders could be created there.
    while (!QFileInfo::exists(existing))
        existing = QFileInfo(existing).absolutePath();
    const QString problem = !QFileInfo(existing).isDir()
                                ? QStringLiteral("'%1' is not a folder").arg(existing)
                                : QStringLiteral("cannot write to '%1'").arg(existing);
    // QTemporaryFile replaces the XXXXXX with a unique suffix and removes the file when probe goes
    // out of scope.
    QTemporaryFile probe(existing + QStringLiteral("/.tessaly-cli-XXXXXX"));
    if (!QFileInfo(existing).isDir() || !probe.open()) {
        // An existing target gets the plain write message. A target still to be created gets the
        // reason found at the ancestor: either something in the path is not a folder, or it is not
        // writable.
        m_console.message(
            info.exists() ? QStringLiteral("cannot write to output folder '%1'").arg(m_parentFolder)
                          : QStringLiteral("cannot create output folder '%1': %2")
                                .arg(m_parentFolder, problem));
        return kExitFailure;
    }
    return kExitSuccess;
}

// These are committed before importPaths, so the import already works with them. cutAtChapters is
// always set, while the other settings change only when their option was given.
int CliSession::applySettingsBeforeImport() {
    ui::ProjectSettingsState& settings = m_workspace->settings();
    if (m_options.thresholdDb)
        settings.commitSilenceThresholdDb(*m_options.thresholdDb);
    if (m_options.minSilenceSeconds)
        settings.commitSilenceMinDurationSeconds(*m_options.minSilenceSeconds);
    if (m_options.targetSeconds)
        settings.setTargetTrackLengthSeconds(*m_options.targetSeconds);
    if (m_options.separatePerFile)
        settings.setDeriveTracksSeparatelyForEachFile(*m_options.separatePerFile);
    if (m_options.numberPosition)
        settings.setTrackNumberPosition(*m_options.numberPosition);
    settings.setCutAtChapters(m_options.cutAtChapters);
    return kExitSuccess;
}

int CliSession::import() {
    // windDown also waits on this flag, so an interrupt during the import still waits for the task
    // to finish.
    m_importDone = false;
    bool failed = false;
    QCoro::Task<QList<ui::AudioFileEntry>> importing = m_workspace->importPaths(m_paths);
    importing.then([this](const QList<ui::AudioFileEntry>&) { m_importDone = true; },
                   [this, &failed](const std::exception& error) {
                       m_console.message(QStringLiteral("import failed: ") + failureText(error));
                       failed = true;
                       m_importDone = true;
                   });
    // The wait ignores m_interrupted: it only returns once a continuation has run. That is why the
    // local failed, captured by reference, is still alive when it is written.
    waitUntil([this] { return m_importDone; });
    if (failed)
        return kExitFailure;
    applySettingsAfterImport();
    return kExitSuccess;
}

void CliSession::applySettingsAfterImport() {
    ui::ProjectSettingsState& settings = m_workspace->settings();
    if (m_options.title)
        settings.setTitle(*m_options.title);
    // Format and preset take m_paths because what is offered depends on the files, as in
    // checkInputs.
    if (m_options.format)
        settings.setAudioExportFormat(*m_options.format, m_paths);
    if (m_options.preset)
        settings.setAudioEncodingPreset(*m_options.preset, m_paths);
    if (!m_options.cutAtSeconds.isEmpty())
        m_workspace->setForcedCuts(m_options.cutAtSeconds);
}

int CliSession::waitForAnalysis() {
    ui::AnalysisPipeline& analysis = m_workspace->analysis();
    const int total = int(m_paths.size());
    // Analysis counts as pending while files are queued or the workspace still reports analysing.
    // The bar shows total minus queued: with 5 files and 2 queued it shows 3 of 5.
    const auto pending = [&] {
        return !analysis.pendingAnalysisFileIds().isEmpty() || m_workspace->isAnalysing();
    };
    const auto show = [&] {
        if (m_interrupted)
            return; // cancelled jobs leave the pending set, but nothing was analysed
        m_console.progress(QStringLiteral("Analysing"),
                           total - int(analysis.pendingAnalysisFileIds().size()), total,
                           QStringLiteral("files"));
    };
    show();
    // Also ends on an interrupt, which returns kExitInterrupted so run() winds down.
    waitUntil([&] { return m_interrupted || !pending(); }, show);
    if (m_interrupted)
        return kExitInterrupted;
    // Drawn once more after the wait so the final count, such as 5 of 5, appears before the bar
    // ends.
    show();
    m_console.endProgress();

    const QList<ui::AudioFileEntry>& files = m_workspace->library().audioFiles();
    if (!m_options.json) {
        for (const auto& file : files)
            writeStdout(cli::fileLine(file) + u'\n');
    }
    QStringList failures;
    for (const auto& file : files) {
        if (file.analysisFailureKinds.isEmpty())
            continue;
        // The kinds are sorted so each file's list reads in the same order from run to run.
        QStringList kinds(file.analysisFailureKinds.cbegin(), file.analysisFailureKinds.cend());
        kinds.sort();
        failures << QStringLiteral("'%1' (%2)").arg(file.path, kinds.join(QStringLiteral(", ")));
    }
    if (!failures.isEmpty() || analysis.requiredAnalysisReadiness().failed) {
        // In JSON mode, the document is still printed before the error, so a consumer sees what
        // was analysed. The console's latest error, if any, is appended as the reason.
        if (m_options.json)
            printReport(std::nullopt);
        QString reason = m_console.errors().isEmpty() ? QString() : m_console.errors().last();
        m_console.message(QStringLiteral("analysis failed for %1%2")
                              .arg(failures.join(QStringLiteral(", ")),
                                   reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        return kExitFailure;
    }
    // Asking for chapter cuts when no file has chapters is a usage error (2), not a failure.
    if (m_options.cutAtChapters && !ui::anySourceHasChapters(files)) {
        if (m_options.json)
            printReport(std::nullopt);
        m_console.message(QStringLiteral("--cuts chapters: none of the files has chapters"));
        return kExitUsage;
    }
    if (m_workspace->tracks().isEmpty()) {
        if (m_options.json)
            printReport(std::nullopt);
        m_console.message(QStringLiteral("no tracks could be planned for these files"));
        return kExitFailure;
    }
    // A requested cut with no pause near it is only reported; the plan and the run go on.
    for (const auto& placement : m_workspace->plan().forcedCuts)
        if (!placement.cutSeconds)
            m_console.message(QStringLiteral("--cut-at %1: no pause to cut at")
                                  .arg(formatClock(placement.requestedSeconds)));
    if (!m_options.json) {
        writeStdout(u'\n' + planTable(m_workspace->plan()));
        if (m_options.planOnly)
            writeStdout(
                QStringLiteral("\n%1 tracks, %2 in total; nothing written (--plan).\n")
                    .arg(m_workspace->tracks().size())
                    .arg(formatClock(m_workspace->plan().totalDurationSeconds.value_or(0))));
    }
    return kExitSuccess;
}

int CliSession::exportTracks() {
    const ui::ExportRequest request = m_workspace->exportRequest();
    if (const auto reason = ui::exportBlockReason(request, false)) {
        m_console.message(QStringLiteral("cannot export: ") + *reason);
        return kExitFailure;
    }
    // The folder is created only here, after the plan exists; mkpath also creates the missing
    // parent folders.
    if (!QDir().mkpath(m_parentFolder)) {
        m_console.message(QStringLiteral("cannot create output folder '%1'").arg(m_parentFolder));
        return kExitFailure;
    }
    ui::TrackExportFlow& flow = m_workspace->exportFlow();
    const QMetaObject::Connection progress =
        QObject::connect(&flow, &ui::TrackExportFlow::changed, [this, &flow] {
            if (!flow.exportProgress())
                return;
            m_lastProgress = flow.exportProgress();
            m_console.progress(QStringLiteral("Exporting"), m_lastProgress->finishedTracks,
                               m_lastProgress->totalTracks, exportProgressDetail(*m_lastProgress));
        });
    bool succeeded = false;
    // Neither connection has a context object, and this one writes a local variable. Both are
    // disconnected explicitly before the function returns.
    const QMetaObject::Connection finished = QObject::connect(
        &flow, &ui::TrackExportFlow::exportFinished, [&succeeded](bool ok) { succeeded = ok; });

    // Only errors raised after this point can explain a failed export; older ones are ignored.
    const qsizetype errorsBefore = m_console.errors().size();
    m_exporting = true;
    m_exportDone = false;
    QCoro::Task<void> exporting = m_workspace->exportTracks();
    // Both outcomes of the task only mark the wait as over. Success is judged by the ok flag of
    // exportFinished.
    exporting.then([this] { m_exportDone = true; },
                   [this](const std::exception&) { m_exportDone = true; });
    waitUntil([this] { return m_exportDone; });
    m_exporting = false;
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    m_console.endProgress();
    if (m_interrupted)
        return kExitInterrupted;

    // An export that reports success but no title folder is also treated as a failure.
    if (!succeeded || flow.lastTitleFolder().isEmpty()) {
        const QString reason = m_console.errors().size() > errorsBefore
                                   ? m_console.errors().last()
                                   : QStringLiteral("the export did not start");
        m_console.message(QStringLiteral("export failed: ") + reason);
        return kExitFailure;
    }
    ExportOutcome outcome;
    outcome.folder = flow.lastTitleFolder();
    outcome.format = request.audioExport->format;
    outcome.encodingPreset = request.audioExport->encodingPreset;
    // A book format writes one file named after the title and no playlist. A track format lists
    // one path per track in request order, plus the playlist.
    if (ui::isBookFormat(outcome.format)) {
        outcome.files << ui::bookFilePath(outcome.folder, request.title);
    } else {
        const QString extension = ui::fileExtensionOf(outcome.format);
        for (const auto& track : request.tracks)
            outcome.files << ui::outputFilePath(outcome.folder, track.title, extension).path;
        outcome.playlist = ui::playlistPath(outcome.folder, request.title);
    }
    printReport(outcome);
    return kExitSuccess;
}

// m_importDone and m_exportDone are false only while their stage is being awaited. When the 30 s
// limit expires, the wait ends even if bodies are still running.
int CliSession::windDown() {
    // Every job was cancelled: wait for the bodies to end (FFmpeg is dead),
    // so nothing writes after the process is gone.
    QTimer limit;
    bool expired = false;
    QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
    limit.start(kWindDownLimitMs);
    waitUntil([&] {
        return expired ||
               (m_importDone && m_exportDone && m_workspace->analysis().bodiesInFlight() == 0);
    });
    m_console.endProgress();
    QString kept;
    if (m_lastProgress) {
        const QString folder = ui::joinPath(m_parentFolder, m_lastProgress->outputFolderName);
        // A track gets its name only once it is whole, and the title folder
        // belongs to this run alone: every named file in it but the playlist
        // is a kept track.
        qsizetype complete = 0;
        // For example, a folder holding 3 audio files and the .m3u8 playlist counts 3, giving "3
        // of 10 tracks written to '...' are kept".
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot))
            complete += name.endsWith(QStringLiteral(".m3u8")) ? 0 : 1;
        kept = m_lastProgress->singleFile
                   ? QStringLiteral("; the unfinished audiobook file was removed")
                   : QStringLiteral("; %1 of %2 tracks written to '%3' are kept")
                         .arg(complete)
                         .arg(m_lastProgress->totalTracks)
                         .arg(folder);
    }
    m_console.message(QStringLiteral("interrupted") + kept);
    return kExitInterrupted;
}

// In JSON mode the document is printed whether or not there was an export. In text mode, only a
// finished export prints a summary, with the time since run() started: 12345 ms shows as 12.3 s.
void CliSession::printReport(const std::optional<ExportOutcome>& exported) const {
    if (m_options.json) {
        writeStdout(reportJson(m_workspace->library().audioFiles(), m_workspace->plan(), exported)
                        .toText());
        return;
    }
    if (!exported)
        return;
    writeStdout(QStringLiteral("\nWrote %1 files to '%2' in %3 s.\n")
                    .arg(QString::number(exported->files.size()), exported->folder,
                         QString::number(double(m_clock.elapsed()) / 1000.0, 'f', 1)));
}

} // namespace tessaly::cli
