/*
 * Owns the scheduler, FFmpeg runner, settings, audio library, analysis pipeline, export flow and
 * preview player, and keeps a cached track plan in step with them. Library, analysis and settings
 * changes all end in replan() and changed(), while export and preview changes are only forwarded.
 * Cuts the user forced or moved are stamped with a basis string of file ids and pause settings,
 * and replan() drops them once that basis no longer matches. The destructor cancels every job and
 * pumps events until running bodies finish.
 */
#include "ui/session/workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "core/command_bridge.h"
#include "core/log.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/export_folders.h"
#include "ui/export/preview_player.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/planning/project_settings.h"
#include "ui/session/parallel_jobs.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/media_probe.h"

namespace tessaly::ui {

namespace {

// Upper bound on how long the destructor keeps pumping events while jobs wind down.
constexpr int kShutdownWaitMs = 5000;

// Stands in when there is no folder dialog: every request counts as cancelled.
class NoDirectoryChooser final : public DirectoryChooser {
public:
    std::optional<QString> chooseDirectory(const QString&, const QString&) override {
        return std::nullopt;
    }
};

DirectoryChooser& chooserOrNone(DirectoryChooser* chooser) {
    static NoDirectoryChooser none;
    return chooser ? *chooser : none;
}

DetectionConfig detectionOf(const ProjectSettings& settings) {
    return DetectionConfig{settings.silenceThresholdDb, settings.silenceMinDurationSeconds};
}

} // namespace

Workspace::Workspace(CommandBridge& bridge, WorkspaceDevices devices, QObject* parent)
    : QObject(parent), m_bridge(bridge), m_devices(devices),
      m_scheduler(std::make_unique<JobScheduler>()),
      m_runners(std::make_unique<JobRunners>(*m_scheduler)),
      m_ffmpeg(std::make_unique<FfmpegRunner>(bridge)),
      m_settings(std::make_unique<ProjectSettingsState>(devices.store)),
      m_exportFolder(exportFolderPreference(devices.store, &bridge)) {
    ProjectSettingsState* settings = m_settings.get();
    AudioLibraryHooks hooks;
    hooks.applyImportedTitleAfterImport =
        [settings](int existing, int imported, std::function<std::optional<QString>()> title) {
            settings->applyImportedTitleAfterImport(existing, imported, title);
        };
    hooks.hasAudioExport = [settings] { return settings->settings().audioExport.has_value(); };
    // The autofill runs synchronously and then returns a coroutine that is already finished, so
    // awaiting it does not wait.
    hooks.autofillAudioExportFromPath = [this](QString firstPath) -> QCoro::Task<void> {
        m_settings->autofillAudioExportFromFirstImport(firstPath, importedPaths());
        return []() -> QCoro::Task<void> { co_return; }();
    };
    m_library = std::make_unique<AudioLibrary>(
        devices.importDialog, audioImportFolderPreference(devices.store, &bridge), hooks);

    // Cached before the pipeline is built, so onSettingsChanged can tell a pause-setting change
    // from any other.
    m_detection = detectionOf(m_settings->settings());
    m_analysis = std::make_unique<AnalysisPipeline>(*m_library, *m_ffmpeg, *m_runners, m_detection);
    FfmpegRunner* ffmpeg = m_ffmpeg.get();
    ExportServices services;
    services.bridge = &bridge;
    services.runner = ffmpeg;
    services.probeStream = [ffmpeg](QString path, ExecutionOptions options) {
        return probeStream(*ffmpeg, path, options);
    };
    m_export = std::make_unique<TrackExportFlow>(services, m_runners->exportTracks, m_exportFolder,
                                                 chooserOrNone(devices.exportChooser));
    // Must come after the pipeline and export flow exist, because both receive the count; nothing
    // is written back to the store here.
    setParallelJobs(loadParallelJobs(devices.store));

    PreviewRenderer renderer;
    renderer.bridge = &bridge;
    renderer.runner = ffmpeg;
    m_preview = std::make_unique<PreviewPlayer>(renderer, m_runners->previewRender, devices.player);

    // The export choice is synced to the new paths before replanning, so both agree when listeners
    // hear changed().
    connect(m_library.get(), &AudioLibrary::changed, this, [this] {
        m_settings->syncAudioExport(importedPaths());
        replan();
        emit changed();
    });
    connect(m_analysis.get(), &AnalysisPipeline::changed, this, [this] {
        replan();
        emit changed();
    });
    connect(m_settings.get(), &ProjectSettingsState::changed, this, &Workspace::onSettingsChanged);
    // Export and preview changes do not touch the plan, so they are only forwarded.
    connect(m_export.get(), &TrackExportFlow::changed, this, &Workspace::changed);
    connect(m_preview.get(), &PreviewPlayer::changed, this, &Workspace::changed);
    replan();
}

Workspace::~Workspace() {
    // Cancelled job bodies wind down on later event-loop turns (a killed
    // FFmpeg reports its end, a backend command returns from the pool); the
    // runner and the pipeline must outlive them.
    m_scheduler->cancelAll();
    // Waits up to kShutdownWaitMs for the pipeline's counted bodies and any global pool threads,
    // pumping events in 20 ms slices.
    QElapsedTimer waited;
    waited.start();
    while ((m_analysis->bodiesInFlight() > 0 ||
            QThreadPool::globalInstance()->activeThreadCount() > 0) &&
           waited.elapsed() < kShutdownWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // A few last passes let work posted by the final bodies run before the members are destroyed.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

QStringList Workspace::importedPaths() const {
    QStringList paths;
    for (const auto& file : m_library->audioFiles())
        paths.append(file.path);
    return paths;
}

void Workspace::onSettingsChanged() {
    const DetectionConfig detection = detectionOf(m_settings->settings());
    // Only a change to the threshold or minimum duration reaches the pipeline; other settings only
    // replan.
    if (!(detection == m_detection)) {
        m_detection = detection;
        m_analysis->setDetectionConfig(detection);
    }
    replan();
    emit changed();
}

void Workspace::replan() {
    // Cuts are dropped only when some exist and their basis changed since they were placed, so an
    // empty list never warns.
    const bool dropped = !m_forcedCuts.isEmpty() && forcedCutsBasis() != m_forcedCutsBasis;
    if (dropped) {
        // Cleared before the plan update, so the new plan is computed without the stale cuts.
        m_forcedCuts.clear();
        m_movedCuts.clear();
    }
    m_plan.update(planInput());
    if (dropped) {
        logging::warn(translate(QStringLiteral("trackReview.cutsDropped")));
        emit forcedCutsDropped();
    }
}

TrackPlanInput Workspace::planInput() const {
    const bool failed = m_analysis->requiredAnalysisReadiness().failed;
    TrackPlanInput input =
        trackPlanInput(m_settings->processingConfig(), m_library->audioFiles(), failed);
    input.forcedCutSeconds = m_forcedCuts;
    return input;
}

bool Workspace::canMoveCut(int trackIndex, int direction) const {
    return moveCutToPause(planInput(), plan(), trackIndex, direction).has_value();
}

bool Workspace::moveCut(int trackIndex, int direction) {
    const auto move = moveCutToPause(planInput(), plan(), trackIndex, direction);
    if (!move)
        return false;
    // The cut sits at the start of the chosen track, so its old position is that track's timeline
    // start; positions are matched within 1e-6 s.
    const double from = plan().reviews[trackIndex].timelineStart;
    const double to = move->landedSeconds;
    m_movedCuts.removeIf([from](double cut) { return std::abs(cut - from) < 1e-6; });
    // A cut moved back to where Tessaly put it is no longer a moved cut.
    TrackPlanInput automatic = planInput();
    // Plans again without forced cuts to find where the automatic plan puts its cuts: a cut moved
    // from 600 s to 612.5 s, where the automatic plan also starts a track, is not recorded as
    // moved.
    automatic.forcedCutSeconds.clear();
    const QList<TrackReview> chosen = planTracks(automatic).reviews;
    const bool backHome = std::any_of(chosen.cbegin(), chosen.cend(), [to](const TrackReview& r) {
        return std::abs(r.timelineStart - to) < 1e-6;
    });
    if (!backHome)
        m_movedCuts.append(to);
    // With no moved cut left, the forced cuts are dropped entirely and the plan falls back to the
    // automatic one.
    m_forcedCuts = m_movedCuts.isEmpty() ? QList<double>{} : move->forcedCutSeconds;
    // Stamps the cuts with the current basis, so the replan below keeps them.
    m_forcedCutsBasis = forcedCutsBasis();
    replan();
    emit changed();
    return true;
}

bool Workspace::isCutMoved(int trackIndex) const {
    // Track 0 has no cut before it, and out-of-range indexes count as not moved.
    if (trackIndex <= 0 || trackIndex >= plan().reviews.size())
        return false;
    const double start = plan().reviews[trackIndex].timelineStart;
    return std::any_of(m_movedCuts.cbegin(), m_movedCuts.cend(),
                       [start](double cut) { return std::abs(cut - start) < 1e-6; });
}

void Workspace::undoMovedCuts() {
    m_movedCuts.clear();
    // Clearing the forced cuts as well returns the plan to the automatic one.
    setForcedCuts({});
}

QString Workspace::forcedCutsBasis() const {
    // Analysis results arriving change the files too, but not what a cut was
    // placed on: only the list itself and the settings that move pauses count.
    const ProjectSettings& settings = m_settings->settings();
    QStringList parts;
    for (const auto& file : m_library->audioFiles())
        parts.append(file.id);
    // With 17 significant digits every distinct double prints distinctly, so any change to these
    // settings changes the basis.
    parts << QString::number(settings.silenceThresholdDb, 'g', 17)
          << QString::number(settings.silenceMinDurationSeconds, 'g', 17)
          << QString::number(settings.targetTrackLengthSeconds, 'g', 17)
          << QString::number(int(settings.deriveTracksSeparatelyForEachFile))
          << QString::number(int(settings.cutAtChapters));
    return parts.join(u'\n');
}

void Workspace::setForcedCuts(QList<double> seconds) {
    m_forcedCuts = std::move(seconds);
    m_movedCuts.clear();
    m_forcedCutsBasis = forcedCutsBasis();
    replan();
    emit changed();
}

QCoro::Task<void> Workspace::importWithDialog() {
    AnalysisPipeline* analysis = m_analysis.get();
    // The starter holds a raw pipeline pointer and passes it both the imported entries and the
    // whole list.
    AnalysisStarter start = [analysis](const QList<AudioFileEntry>& imported,
                                       const QList<AudioFileEntry>& all) {
        analysis->processImportedAudioFiles(imported, all);
    };
    QCoro::Task<void> importing = m_library->handleAddAudio(start);
    co_await importing;
}

QCoro::Task<QList<AudioFileEntry>> Workspace::importPaths(QStringList paths) {
    AnalysisPipeline* analysis = m_analysis.get();
    AnalysisStarter start = [analysis](const QList<AudioFileEntry>& imported,
                                       const QList<AudioFileEntry>& all) {
        analysis->processImportedAudioFiles(imported, all);
    };
    QCoro::Task<QList<AudioFileEntry>> importing = m_library->handleAddAudioPaths(paths, start);
    co_return co_await importing;
}

void Workspace::clearAll() {
    // Playback and analysis stop before the library is emptied.
    m_preview->handleStopPlayback();
    m_analysis->cancelAllAnalysisJobs();
    m_library->clearAudioLibrary();
    m_settings->resetTitleAndAudioExport();
}

ExportRequest Workspace::exportRequest() const {
    ExportRequest request;
    request.files = m_library->audioFiles();
    request.tracks = tracks();
    request.title = m_settings->settings().titleState.value;
    request.audioExport = m_settings->settings().audioExport;
    AnalysisPipeline* analysis = m_analysis.get();
    // A callback rather than a value, so the export flow reads the pipeline's latest readiness
    // whenever it asks.
    request.readiness = [analysis] { return analysis->getLatestRequiredAnalysisReadiness(); };
    return request;
}

bool Workspace::canStartTrackExport() const {
    return m_export->canStartTrackExport(exportRequest());
}

QCoro::Task<void> Workspace::exportTracks() {
    QCoro::Task<void> exporting = m_export->handleTrackExport(exportRequest());
    co_await exporting;
}

bool Workspace::isAnalysing() const {
    return m_analysis->requiredAnalysisReadiness().pending;
}

void Workspace::setParallelJobs(int jobs, bool remember) {
    // Values below 1 are clamped: 0 or -3 give one job.
    m_parallelJobs = std::max(1, jobs);
    m_scheduler->setBackgroundConcurrency(m_parallelJobs);
    m_analysis->setParallelJobs(m_parallelJobs);
    // Exports write as many tracks at once as analysis runs FFmpegs.
    m_export->setParallelTracks(m_parallelJobs);
    if (!remember)
        return;
    try {
        // A null or unavailable store makes this throw; the failure is only logged, and the new
        // count stays applied.
        storeParallelJobs(m_devices.store, m_parallelJobs);
    } catch (const std::exception& error) {
        logging::warn(failureText(error));
    }
}

} // namespace tessaly::ui
