#pragma once

#include "ui/export/export_job.h"
#include "ui/export/formats/export_formats.h"
#include "ui/sources/analysis_readiness.h"

#include <QObject>
#include <algorithm>
#include <functional>
#include <optional>

namespace tessaly::ui {

class DirectoryChooser;
class FolderPreference;
class JobKindRunner;

// Why an export request is refused, in the order they are checked.
namespace export_block {
inline const QString kExportRunning = QStringLiteral("export_running");
inline const QString kAnalysisRunning = QStringLiteral("analysis_running");
inline const QString kAnalysisFailed = QStringLiteral("analysis_failed");
inline const QString kAnalysisIncomplete = QStringLiteral("analysis_incomplete");
inline const QString kNoAudioFiles = QStringLiteral("no_audio_files");
inline const QString kNoTracks = QStringLiteral("no_tracks");
inline const QString kMissingExportConfig = QStringLiteral("missing_export_config");
inline const QString kMissingAudioPath = QStringLiteral("missing_audio_path");
} // namespace export_block

// The inputs of one export request, taken when the request is made.
struct ExportRequest {
    QList<AudioFileEntry> files;
    QList<PlannedTrack> tracks;
    QString title;
    std::optional<ExportChoice> audioExport;
    std::function<AnalysisReadiness()> readiness;
};

std::optional<QString> exportBlockReason(const ExportRequest& request, bool exportRunning);

// What a cancelled export left: the finished tracks stay in the folder.
struct ExportCancelOutcome {
    bool singleFile = false; // a one-file book: its unfinished file is removed
    int keptTracks = 0;
    int totalTracks = 0;
    QString folder;
};

// The export flow of the window: readiness checks, folder choice, title
// folder, then one "export.tracks" job on the blocking queue.
class TrackExportFlow : public QObject {
    Q_OBJECT
public:
    TrackExportFlow(ExportServices services, JobKindRunner& exportRunner,
                    FolderPreference& folderPreference, DirectoryChooser& chooser,
                    QObject* parent = nullptr);

    bool exportRunning() const { return m_running; }
    const std::optional<ExportProgress>& exportProgress() const { return m_progress; }
    bool canStartTrackExport(const ExportRequest& request) const {
        return !exportBlockReason(request, m_running);
    }

    // Runs the whole flow; never throws. Failures are logged as
    // "Error exporting tracks: …"; a cancelled job ends silently.
    QCoro::Task<void> handleTrackExport(ExportRequest request);

    // Cancels the running export job: its FFmpeg is killed, the finished
    // tracks stay and the track being written is removed. None when no
    // export job was active.
    std::optional<ExportCancelOutcome> cancelTrackExport();

    // The folder of the last successful export (for the CLI and the window).
    const QString& lastTitleFolder() const { return m_lastFolder; }

    // At most this many tracks are written at once (one FFmpeg each); 1
    // writes them one after another.
    void setParallelTracks(int count) { m_parallelTracks = std::max(1, count); }
    int parallelTracks() const { return m_parallelTracks; }

signals:
    void changed();
    void exportFinished(bool succeeded);

private:
    QCoro::Task<bool> runFlow(ExportRequest request);
    void setProgress(std::optional<ExportProgress> progress);

    ExportServices m_services;
    JobKindRunner& m_exportRunner;
    FolderPreference& m_folderPreference;
    DirectoryChooser& m_chooser;
    bool m_running = false;
    std::optional<ExportProgress> m_progress;
    QString m_lastFolder;
    QString m_titleFolder; // of the running export
    int m_totalTracks = 0;
    int m_parallelTracks = 1;
};

} // namespace tessaly::ui
