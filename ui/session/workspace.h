#pragma once

#include "ui/export/export_flow.h"
#include "ui/planning/project_settings_state.h"
#include "ui/planning/track_planner.h"
#include "ui/sources/folder_preference.h"

#include <QObject>
#include <memory>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class AnalysisPipeline;
class AudioFileDialog;
class AudioLibrary;
class AudioPlayer;
class DirectoryChooser;
class FfmpegRunner;
class JobScheduler;
class PreferenceStore;
class PreviewPlayer;
struct JobRunners;

// What a person or a device supplies: dialogs, the sound output, the store.
// Any of them may be null (the CLI has no dialogs and no player).
struct WorkspaceDevices {
    AudioFileDialog* importDialog = nullptr;
    DirectoryChooser* exportChooser = nullptr;
    AudioPlayer* player = nullptr;
    PreferenceStore* store = nullptr;
};

// The whole working state behind the window: the ordered source list and its
// analysis, the settings, the derived track plan, export and preview. The
// window and the command-line tool both drive Tessaly through this.
class Workspace : public QObject {
    Q_OBJECT
public:
    Workspace(CommandBridge& bridge, WorkspaceDevices devices, QObject* parent = nullptr);
    ~Workspace() override;

    CommandBridge& bridge() const { return m_bridge; }
    JobScheduler& scheduler() const { return *m_scheduler; }
    JobRunners& runners() const { return *m_runners; }
    FfmpegRunner& ffmpeg() const { return *m_ffmpeg; }
    AudioLibrary& library() const { return *m_library; }
    AnalysisPipeline& analysis() const { return *m_analysis; }
    ProjectSettingsState& settings() const { return *m_settings; }
    TrackExportFlow& exportFlow() const { return *m_export; }
    PreviewPlayer& preview() const { return *m_preview; }

    // The plan of the current files and settings (recomputed only when an
    // input changes).
    const TrackPlan& plan() const { return m_plan.plan(); }
    const QList<PlannedTrack>& tracks() const { return m_plan.plan().tracks; }

    QCoro::Task<void> importWithDialog();
    QCoro::Task<QList<AudioFileEntry>> importPaths(QStringList paths);
    // Empties the list, cancels its analysis and resets title and export choice.
    void clearAll();

    ExportRequest exportRequest() const;
    bool canStartTrackExport() const;
    QCoro::Task<void> exportTracks();

    // True while any analysis job for the current list is queued or running.
    bool isAnalysing() const;

    // How many FFmpeg runs Tessaly starts at once: analysis jobs side by side,
    // the pieces of one long file, and the tracks an export writes. Starts
    // from the stored preference (default: one per core).
    int parallelJobs() const { return m_parallelJobs; }
    // Applies from the next start on; `remember` also stores it as the
    // preference (a store that cannot take it is logged, not fatal).
    void setParallelJobs(int jobs, bool remember = false);

    // Cuts the user placed (timeline seconds, each landing in the nearest
    // pause). They hold while the files, the pause settings, the target and
    // the mode stay as they are, and are dropped when one of those changes.
    void setForcedCuts(QList<double> seconds);
    const QList<double>& forcedCuts() const { return m_forcedCuts; }

    // Moves the cut at the start of track `trackIndex` to the previous
    // (direction < 0) or next pause; false when there is none to move to.
    bool moveCut(int trackIndex, int direction);
    bool canMoveCut(int trackIndex, int direction) const;
    // The cuts the user moved (timeline seconds), and going back to the plan
    // Tessaly chose.
    const QList<double>& movedCuts() const { return m_movedCuts; }
    bool isCutMoved(int trackIndex) const;
    void undoMovedCuts();

signals:
    // Files, analysis, settings or the plan changed.
    void changed();
    // A change of files or settings dropped the cuts the user had placed.
    void forcedCutsDropped();

private:
    void replan();
    QString forcedCutsBasis() const;
    TrackPlanInput planInput() const;
    void onSettingsChanged();
    QStringList importedPaths() const;

    CommandBridge& m_bridge;
    WorkspaceDevices m_devices;
    std::unique_ptr<JobScheduler> m_scheduler;
    std::unique_ptr<JobRunners> m_runners;
    std::unique_ptr<FfmpegRunner> m_ffmpeg;
    std::unique_ptr<ProjectSettingsState> m_settings;
    std::unique_ptr<AudioLibrary> m_library;
    std::unique_ptr<AnalysisPipeline> m_analysis;
    FolderPreference m_exportFolder;
    std::unique_ptr<TrackExportFlow> m_export;
    std::unique_ptr<PreviewPlayer> m_preview;
    TrackPlanCache m_plan;
    DetectionConfig m_detection;
    int m_parallelJobs = 1;
    QList<double> m_forcedCuts;
    QList<double> m_movedCuts;
    QString m_forcedCutsBasis; // what the forced cuts were placed on
};

} // namespace tessaly::ui
