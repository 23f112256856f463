/*
 * Decides whether a track export may start and drives it to its end. exportBlockReason checks a
 * request, and TrackExportFlow::handleTrackExport marks the flow running before anything else.
 * runFlow then asks for a parent folder, creates the title folder, rechecks analysis readiness and
 * hands the job body to the JobKindRunner. Progress from the body reaches m_progress through a
 * QPointer-guarded handler and is announced with changed(). cancelTrackExport cancels the runner's
 * jobs and reports what stays on disk. A shared BodyTracking lets runFlow wait for the body even
 * when the job settles at once on cancel.
 */
#include "ui/export/export_flow.h"

#include "core/failure.h"
#include "core/log.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/export/export_folders.h"
#include "ui/export/export_naming.h"
#include "ui/i18n/message_catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace tessaly::ui {

namespace {

// For example, a"b becomes the array ["a\"b"], and cutting the brackets leaves the quoted string
// "a\"b".
QString jsonText(const QString& text) {
    // A one-element array gives a correctly escaped JSON string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The record keeps its fields in this order, which QJsonObject would sort.
void logBlocked(const QString& reason, std::optional<ExportRequest> request) {
    QString record = QStringLiteral("{\"reason\":%1").arg(jsonText(reason));
    // Request counts are logged only when a request is given; the rechecks in runFlow pass none.
    if (request)
        record += QStringLiteral(",\"audioFileCount\":%1,\"trackCount\":%2,\"hasAudioExport\":%3")
                      .arg(request->files.size())
                      .arg(request->tracks.size())
                      .arg(request->audioExport ? QStringLiteral("true") : QStringLiteral("false"));
    record += u'}';
    logging::info(QStringLiteral("Track export request blocked. ") + record);
}

// Readiness is asked anew each time, so later checks see analysis that started after an earlier
// one.
std::optional<QString> readinessReason(const ExportRequest& request) {
    return analysisReadinessReason(request.readiness ? request.readiness() : AnalysisReadiness{});
}

// Shared by runFlow and the body. started tells runFlow whether ended will ever be resolved.
struct BodyTracking {
    bool started = false;
    Deferred<bool> ended;
};

// The export job's body, telling the flow when it has ended.
QCoro::Task<bool> runExportBody(ExportJobInput input, JobContext context, ExportServices services,
                                ExportProgressHandler onProgress,
                                std::shared_ptr<BodyTracking> tracking) {
    tracking->started = true;
    // Every exception is held until ended is resolved; rethrowing first would leave runFlow
    // waiting on ended forever.
    std::exception_ptr failure;
    bool encoded = false;
    try {
        QCoro::Task<bool> exporting = runExportJob(std::move(input), std::move(context),
                                                   std::move(services), std::move(onProgress));
        encoded = co_await exporting;
    } catch (...) {
        failure = std::current_exception();
    }
    tracking->ended.resolve(true);
    if (failure)
        std::rethrow_exception(failure);
    co_return encoded;
}

} // namespace

// Checks run in order and the first hit wins: a request with neither files nor tracks gives
// kNoAudioFiles.
std::optional<QString> exportBlockReason(const ExportRequest& request, bool exportRunning) {
    if (exportRunning)
        return export_block::kExportRunning;
    if (auto reason = readinessReason(request))
        return reason;
    if (request.files.isEmpty())
        return export_block::kNoAudioFiles;
    if (request.tracks.isEmpty())
        return export_block::kNoTracks;
    if (!request.audioExport)
        return export_block::kMissingExportConfig;
    if (request.files.first().path.trimmed().isEmpty())
        return export_block::kMissingAudioPath;
    return std::nullopt;
}

// The runner, preference and chooser are held by reference and must outlive the flow.
TrackExportFlow::TrackExportFlow(ExportServices services, JobKindRunner& exportRunner,
                                 FolderPreference& folderPreference, DirectoryChooser& chooser,
                                 QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_exportRunner(exportRunner),
      m_folderPreference(folderPreference), m_chooser(chooser) {}

// Emits changed on every call, including the reset to none.
void TrackExportFlow::setProgress(std::optional<ExportProgress> progress) {
    m_progress = std::move(progress);
    emit changed();
}

QCoro::Task<void> TrackExportFlow::handleTrackExport(ExportRequest request) {
    if (const auto reason = exportBlockReason(request, m_running)) {
        // A running export or analysis is an expected block and is not logged; other reasons are.
        if (*reason != export_block::kExportRunning && *reason != export_block::kAnalysisRunning)
            logBlocked(*reason, request);
        co_return;
    }
    // Set before the first suspension, so a second request while the folder dialog is open is
    // blocked as running.
    m_running = true;
    m_titleFolder.clear();
    m_totalTracks = int(request.tracks.size());
    setProgress(std::nullopt);

    bool succeeded = false;
    std::optional<QString> error;
    try {
        QCoro::Task<bool> flow = runFlow(request);
        succeeded = co_await flow;
    } catch (const JobCancelledError&) {
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    if (error)
        reportFailure(LogLevel::Error, QStringLiteral("exportFlow.error"), *error);

    // The flag is cleared, progress is reset and exportFinished is emitted on every path, with
    // false after a cancel, a failure or a declined folder choice.
    m_running = false;
    setProgress(std::nullopt);
    emit exportFinished(succeeded);
}

std::optional<ExportCancelOutcome> TrackExportFlow::cancelTrackExport() {
    if (!m_running)
        return std::nullopt;
    // A track counts as finished only once it has its name; the signal stops
    // every FFmpeg of the export and no track is finished after it.
    const std::optional<ExportProgress> progress = m_progress;
    // Nothing was cancelled, for example while the folder dialog is still open, so there is no
    // outcome to report.
    if (m_exportRunner.cancelAll() == 0)
        return std::nullopt;
    ExportCancelOutcome outcome;
    // Before the first progress report, the request's track count stands in.
    outcome.totalTracks = progress ? progress->totalTracks : m_totalTracks;
    outcome.folder = m_titleFolder;
    outcome.singleFile = progress && progress->singleFile;
    // A book is a single file that is removed on cancel, so none of its tracks is kept. Otherwise
    // 5 finished out of 12 gives 5 kept.
    outcome.keptTracks = progress && !progress->singleFile ? progress->finishedTracks : 0;
    return outcome;
}

QCoro::Task<bool> TrackExportFlow::runFlow(ExportRequest request) {
    const QString firstPath = request.files.first().path.trimmed();
    QCoro::Task<std::optional<QString>> choosing =
        chooseParentFolder(firstPath, m_folderPreference, m_chooser);
    const std::optional<QString> parent = co_await choosing;
    // A declined folder choice ends the flow without an error.
    if (!parent)
        co_return false;
    // A folder whose name is not UTF-8 reaches Tessaly with U+FFFD in it:
    // writing there would make a new folder rather than use the chosen one.
    if (parent->contains(QChar::ReplacementCharacter) && !QFileInfo::exists(*parent))
        throw Failure(translate(QStringLiteral("exportFlow.folderNotUtf8"),
                                {{QStringLiteral("path"), *parent}}));

    // Readiness is checked again, since analysis may have started while the dialog was open.
    if (const auto reason = readinessReason(request)) {
        logBlocked(*reason, std::nullopt);
        co_return false;
    }
    QCoro::Task<QString> creating = createTitleFolder(*parent, request.title, *m_services.bridge);
    const QString titleFolder = co_await creating;
    // Stored at once, so a cancel from here on can name the folder.
    m_titleFolder = titleFolder;
    if (const auto reason = readinessReason(request)) {
        logBlocked(*reason, std::nullopt);
        co_return false;
    }

    // m_parallelTracks is read here, so a change during the run does not affect it.
    ExportJobInput input{request.tracks,
                         request.files,
                         titleFolder,
                         request.title,
                         request.audioExport->format,
                         request.audioExport->encodingPreset,
                         m_parallelTracks};
    ExportServices services = m_services;
    // The job may report progress after the flow is gone; the pointer then reads null and the
    // report is dropped.
    QPointer<TrackExportFlow> self(this);
    ExportProgressHandler onProgress = [self](const ExportProgress& progress) {
        if (self)
            self->setProgress(progress);
    };
    // A cancelled job is settled at once, while its body still stops its
    // FFmpeg runs and removes unfinished files: the flow ends only after that.
    auto tracking = std::make_shared<BodyTracking>();
    auto body = [input, services, onProgress, tracking](JobContext context) {
        return runExportBody(input, std::move(context), services, onProgress, tracking);
    };
    std::exception_ptr failed;
    try {
        // The runner may settle a cancelled job before its body has stopped.
        QCoro::Task<bool> job = m_exportRunner.run(body);
        co_await job;
    } catch (...) {
        failed = std::current_exception();
    }
    // The wait happens only when the body began; a job cancelled before it started would never
    // resolve ended.
    if (tracking->started) {
        const Deferred<bool> ended = tracking->ended;
        co_await ended;
    }
    if (failed) {
        // No track was kept: leave no empty title folder behind.
        QDir().rmdir(titleFolder);
        std::rethrow_exception(failed);
    }
    // Remembered only after a successful run.
    m_lastFolder = titleFolder;
    co_return true;
}

} // namespace tessaly::ui
