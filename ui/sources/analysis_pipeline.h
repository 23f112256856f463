#pragma once

#include "ui/sources/analysis_readiness.h"
#include "ui/sources/analysis_step.h"
#include "ui/sources/silence_output.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace tessaly::ui {

class AudioLibrary;
class FfmpegRunner;
struct JobRunners;

// Schedules the analysis of every file (duration and stream, pauses, volume)
// as background jobs and keeps the results consistent with the list and the
// committed detection settings: a settings change discards all pauses and
// analyses again; a cleared list cancels everything; late results of stale
// jobs are dropped by a generation counter and a config comparison.
class AnalysisPipeline : public QObject {
    Q_OBJECT
public:
    // Follows the library's list; writes results through its updateAudioFile.
    AnalysisPipeline(AudioLibrary& library, FfmpegRunner& ffmpeg, JobRunners& runners,
                     DetectionConfig config = {}, QObject* parent = nullptr);

    // The analysis starter of an import: `imported` are the new entries,
    // `libraryFiles` the whole list including them.
    void processImportedAudioFiles(const QList<AudioFileEntry>& imported,
                                   const QList<AudioFileEntry>& libraryFiles);
    // The settings commit new detection values.
    void setDetectionConfig(const DetectionConfig& config);
    void cancelAllAnalysisJobs();

    const QSet<QString>& pendingAnalysisFileIds() const { return m_publishedAnalysis; }
    const QSet<QString>& pendingSilenceFileIds() const { return m_publishedSilence; }
    AnalysisReadiness requiredAnalysisReadiness() const;
    // Computed from the newest list and config at the moment of the call.
    AnalysisReadiness getLatestRequiredAnalysisReadiness() const;

    const DetectionConfig& latestConfig() const { return m_latestConfig; }
    const DetectionConfig& appliedConfig() const { return m_appliedConfig; }
    quint64 generation() const { return m_generation; }
    std::optional<SilenceAttempt> silenceAttempt(const QString& fileId) const;
    // Job bodies still winding down, cancelled ones included. The FFmpeg
    // runner must outlive them: wait for 0 before tearing the pipeline down.
    int bodiesInFlight() const { return *m_bodiesInFlight; }

    // How many FFmpeg runs one long file may be analysed with side by side
    // (the scheduler runs as many analysis jobs at once).
    void setParallelJobs(int jobs) { m_parallelJobs = std::max(1, jobs); }
    int parallelJobs() const { return m_parallelJobs; }
    // The pieces a file's pause job starting now analyses it in: one, unless
    // the file outweighs all the other files still waiting for theirs, which
    // keep the other cores busy (a book of one long file, or one long file
    // among short ones); then one per parallel job.
    int analysisPiecesFor(const QString& fileId, std::optional<double> duration) const;
    bool isDurationPending(const QString& fileId) const {
        return m_pendingDuration.contains(fileId);
    }

signals:
    // The pending sets or the readiness changed.
    void changed();

private:
    void onListChanged();
    void reconcile();
    void scheduleMissingDurations();
    void scheduleDuration(const AudioFileEntry& entry);
    void scheduleSilence(const AudioFileEntry& entry, const DetectionConfig& config);
    void scheduleVolume(const AudioFileEntry& entry);
    bool needsSilence(const AudioFileEntry& entry) const;
    bool isListed(const QString& fileId) const;
    void setLatestFiles(const QList<AudioFileEntry>& files);
    void publish();
    EntryUpdater updater() const;

    static QCoro::Task<void> runDurationJob(QPointer<AnalysisPipeline> self, AudioFileEntry entry);
    static QCoro::Task<void> runSilenceJob(QPointer<AnalysisPipeline> self, AudioFileEntry entry,
                                           DetectionConfig config, quint64 generation,
                                           bool withVolume);
    void settleVolumeOfSilenceJob(const AudioFileEntry& entry, bool measured);
    static QCoro::Task<void> runVolumeJob(QPointer<AnalysisPipeline> self, AudioFileEntry entry);
    void settleSilence(const QString& fileId, const DetectionConfig& config, quint64 generation,
                       AttemptStatus status);

    QPointer<AudioLibrary> m_library;
    FfmpegRunner& m_ffmpeg;
    JobRunners& m_runners;

    QList<AudioFileEntry> m_latestFiles;
    QSet<QString> m_listedIds; // the ids of m_latestFiles
    DetectionConfig m_latestConfig;
    DetectionConfig m_appliedConfig;
    QSet<QString> m_pendingDuration;
    QSet<QString> m_pendingVolume;
    // Files whose volume is still to be measured: a silence job of such a
    // file measures it in the same decode, else a volume job of its own.
    QSet<QString> m_volumeDue;
    int m_parallelJobs = 1;
    QHash<QString, DetectionConfig> m_pendingSilence;
    QHash<QString, SilenceAttempt> m_attempts;
    quint64 m_generation = 0;
    std::shared_ptr<int> m_bodiesInFlight = std::make_shared<int>(0);

    QSet<QString> m_publishedAnalysis;
    QSet<QString> m_publishedSilence;
    AnalysisReadiness m_publishedReadiness;
    // While held, publish() does nothing; the holder publishes afterwards.
    struct PublishHold {
        AnalysisPipeline& pipeline;
        explicit PublishHold(AnalysisPipeline& owner) : pipeline(owner) { ++owner.m_publishHolds; }
        ~PublishHold() { --pipeline.m_publishHolds; }
    };
    int m_publishHolds = 0;
    bool m_reconciling = false;
    bool m_reconcileAgain = false;
};

// Adds the kind to the entry's failures for Failed, removes it for
// Succeeded, leaves it for Cancelled.
void recordAnalysisOutcome(const EntryUpdater& update, const QString& fileId, const QString& kind,
                           StepOutcome outcome);

} // namespace tessaly::ui
