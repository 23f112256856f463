/*
 * Keeps the audio library's files analysed: a duration for every file, pauses under the latest
 * detection settings, and a volume for newly imported files. Each job runs as a coroutine on one
 * of three job runners. Its bookkeeping lives here in sets of pending file ids, in a map of
 * silence attempts keyed by file, and in a generation counter that makes results from before a
 * cancel-all stale. Changes to the file list or to the settings go through reconcile, which
 * schedules what is missing. publish emits changed only when the listed pending sets or the
 * readiness differ from what was last announced, and a PublishHold defers it so a batch emits
 * once.
 */
#include "ui/sources/analysis_pipeline.h"

#include "core/failure.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/analysis_job_bodies.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/media_probe.h"
#include "ui/sources/silence_analysis.h"

namespace tessaly::ui {

void recordAnalysisOutcome(const EntryUpdater& update, const QString& fileId, const QString& kind,
                           StepOutcome outcome) {
    // A cancelled step says nothing about the file, so a failure recorded by an earlier run is
    // left as it was.
    if (outcome == StepOutcome::Cancelled)
        return;
    // A failure adds the kind to the entry's failure kinds; any other outcome clears that kind, so
    // a later success removes an earlier failure.
    update(fileId, [kind, outcome](AudioFileEntry entry) {
        if (outcome == StepOutcome::Failed)
            entry.analysisFailureKinds.insert(kind);
        else
            entry.analysisFailureKinds.remove(kind);
        return entry;
    });
}

AnalysisPipeline::AnalysisPipeline(AudioLibrary& library, FfmpegRunner& ffmpeg, JobRunners& runners,
                                   DetectionConfig config, QObject* parent)
    : QObject(parent), m_library(&library), m_ffmpeg(ffmpeg), m_runners(runners),
      m_latestConfig(config), m_appliedConfig(config) {
    setLatestFiles(library.audioFiles());
    connect(&library, &AudioLibrary::changed, this, &AnalysisPipeline::onListChanged);
}

EntryUpdater AnalysisPipeline::updater() const {
    return [library = m_library](const QString& id,
                                 std::function<AudioFileEntry(AudioFileEntry)> update) {
        // When the library is gone, updates are dropped rather than applied.
        if (library)
            library->updateAudioFile(id, update);
    };
}

bool AnalysisPipeline::isListed(const QString& fileId) const {
    return m_listedIds.contains(fileId);
}

int AnalysisPipeline::analysisPiecesFor(const QString& fileId,
                                        std::optional<double> duration) const {
    // Without parallel jobs or a known duration, the file is decoded in one run.
    if (m_parallelJobs <= 1 || !duration)
        return 1;
    // Adds up the durations of the other files still waiting for pauses. If that work is at least
    // as long as this file, the runners are kept busy anyway and one piece is enough. For example,
    // with 4 parallel jobs and a 3600 s file, 3000 s of others gives 4 pieces, while 3900 s gives
    // 1.
    double others = 0;
    for (const AudioFileEntry& entry : m_latestFiles) {
        if (entry.id != fileId && m_pendingSilence.contains(entry.id))
            others += entry.duration.value_or(0);
        // Returns as soon as the sum reaches the duration, without walking the rest of the list.
        if (others >= *duration)
            return 1;
    }
    return m_parallelJobs;
}

void AnalysisPipeline::setLatestFiles(const QList<AudioFileEntry>& files) {
    // Asked once per file and job: a set keeps a 400-file import from
    // walking the list 400 times over.
    m_latestFiles = files;
    m_listedIds.clear();
    m_listedIds.reserve(files.size());
    for (const AudioFileEntry& entry : files)
        m_listedIds.insert(entry.id);
}

std::optional<SilenceAttempt> AnalysisPipeline::silenceAttempt(const QString& fileId) const {
    const auto it = m_attempts.constFind(fileId);
    if (it == m_attempts.constEnd())
        return std::nullopt;
    return *it;
}

AnalysisReadiness AnalysisPipeline::requiredAnalysisReadiness() const {
    return computeAnalysisReadiness(m_latestFiles, m_pendingDuration, m_pendingSilence, m_attempts,
                                    m_latestConfig);
}

AnalysisReadiness AnalysisPipeline::getLatestRequiredAnalysisReadiness() const {
    return requiredAnalysisReadiness();
}

void AnalysisPipeline::processImportedAudioFiles(const QList<AudioFileEntry>& imported,
                                                 const QList<AudioFileEntry>& libraryFiles) {
    if (imported.isEmpty())
        return;
    setLatestFiles(libraryFiles);
    for (const auto& entry : imported) {
        // The library list may not yet hold the imported files; they are added so that scheduling
        // and isListed can see them.
        if (!isListed(entry.id)) {
            m_latestFiles << entry;
            m_listedIds.insert(entry.id);
        }
    }
    // One background queue: durations of all files, then pauses with the
    // volumes of the new files in the same decodes; a volume job only for a
    // new file that gets no silence job.
    for (const auto& entry : imported)
        m_volumeDue.insert(entry.id);
    {
        // One announcement for the whole batch: each would have copied the
        // pending sets of every file, a 400-file import 1,200 times over.
        const PublishHold hold(*this);
        // Durations are queued first, so they run ahead of the silence jobs that wait on them.
        scheduleMissingDurations();
        for (const auto& entry : m_latestFiles) {
            if (needsSilence(entry))
                scheduleSilence(entry, m_latestConfig);
        }
        // A silence job scheduled above has already moved its file's volume into m_pendingVolume.
        // Only files left due get a volume job of their own, for instance those whose silence job
        // was already running.
        for (const auto& entry : imported) {
            if (m_volumeDue.contains(entry.id) && !m_pendingVolume.contains(entry.id))
                scheduleVolume(entry);
        }
    }
    publish();
}

void AnalysisPipeline::setDetectionConfig(const DetectionConfig& config) {
    // Equal settings schedule nothing and publish nothing.
    if (config == m_latestConfig)
        return;
    m_latestConfig = config;
    // Durations ahead of pauses in the queue, as on import: a silence job
    // waits for its file's duration job, which must not queue behind it.
    {
        const PublishHold hold(*this);
        scheduleMissingDurations();
    }
    reconcile(); // publishes
}

void AnalysisPipeline::onListChanged() {
    if (!m_library)
        return;
    setLatestFiles(m_library->audioFiles());
    // An emptied list drops all attempts and stops every job. cancelAllAnalysisJobs then
    // reconciles and publishes.
    if (m_latestFiles.isEmpty()) {
        m_attempts.clear();
        cancelAllAnalysisJobs();
        return;
    }
    {
        const PublishHold hold(*this);
        scheduleMissingDurations();
    }
    reconcile(); // publishes
}

void AnalysisPipeline::scheduleMissingDurations() {
    // Loops over a copy, so a list change announced while jobs are scheduled cannot replace the
    // list being walked.
    const QList<AudioFileEntry> files = m_latestFiles;
    for (const auto& entry : files) {
        // A file whose duration already failed is not retried here.
        if (!entry.duration && !m_pendingDuration.contains(entry.id) &&
            !entry.analysisFailureKinds.contains(kDurationFailure))
            scheduleDuration(entry);
    }
}

bool AnalysisPipeline::needsSilence(const AudioFileEntry& entry) const {
    if (m_pendingSilence.contains(entry.id))
        return false;
    const auto attempt = m_attempts.constFind(entry.id);
    // A file needs pauses when none are pending for it and it has no attempt, or its attempt was
    // made under other settings. A failed or cancelled attempt under the current settings is
    // therefore not retried.
    return attempt == m_attempts.constEnd() || !(attempt->detectionConfig == m_latestConfig);
}

void AnalysisPipeline::reconcile() {
    // Entry updates made here announce list changes that land back in
    // reconcile; they are folded into another round of this loop.
    if (m_reconciling) {
        m_reconcileAgain = true;
        return;
    }
    m_reconciling = true;
    do {
        m_reconcileAgain = false;
        // When the settings moved on, every attempt is void and the pauses and edge silences
        // stored in the entries belong to the old settings.
        if (!(m_latestConfig == m_appliedConfig)) {
            m_appliedConfig = m_latestConfig;
            m_attempts.clear();
            const EntryUpdater update = updater();
            const QList<AudioFileEntry> files = m_latestFiles;
            for (const auto& entry : files) {
                // Entries with nothing stored are skipped. Each update announces a list change
                // that comes back here as another round.
                if (entry.silenceIntervals.isEmpty() && !entry.leadingSilenceDurationSeconds &&
                    !entry.trailingSilenceDurationSeconds)
                    continue;
                update(entry.id, [](AudioFileEntry current) {
                    current.silenceIntervals.clear();
                    current.leadingSilenceDurationSeconds.reset();
                    current.trailingSilenceDurationSeconds.reset();
                    return current;
                });
            }
        }
        // Attempts of files no longer listed are dropped, so the map holds only listed files.
        for (auto it = m_attempts.begin(); it != m_attempts.end();) {
            it = isListed(it.key()) ? std::next(it) : m_attempts.erase(it);
        }
        {
            const PublishHold hold(*this);
            const QList<AudioFileEntry> files = m_latestFiles;
            for (const auto& entry : files) {
                if (needsSilence(entry))
                    scheduleSilence(entry, m_latestConfig);
            }
        }
        publish();
    } while (m_reconcileAgain);
    m_reconciling = false;
}

void AnalysisPipeline::cancelAllAnalysisJobs() {
    // Pending silences for the current settings are recorded as cancelled. needsSilence then
    // treats them as done, and the reconcile at the end does not restart them at once.
    for (auto it = m_pendingSilence.cbegin(); it != m_pendingSilence.cend(); ++it) {
        if (isListed(it.key()) && it.value() == m_latestConfig)
            m_attempts.insert(it.key(), {it.value(), AttemptStatus::Cancelled});
    }
    // Raising the generation makes every running job's result stale: its coroutine finds the
    // generation changed and leaves the pending sets and attempts alone.
    ++m_generation;
    m_pendingDuration.clear();
    m_pendingVolume.clear();
    m_volumeDue.clear();
    m_pendingSilence.clear();
    m_runners.analysisDuration.cancelAll();
    m_runners.analysisVolume.cancelAll();
    m_runners.analysisSilence.cancelAll();
    reconcile();
}

void AnalysisPipeline::publish() {
    if (m_publishHolds > 0)
        return; // the hold's owner publishes once when it is done
    QSet<QString> silence;
    for (auto it = m_pendingSilence.keyBegin(); it != m_pendingSilence.keyEnd(); ++it) {
        if (isListed(*it))
            silence.insert(*it);
    }
    QSet<QString> analysis = silence;
    // analysis is the union of the listed ids pending silence, duration or volume. Ids no longer
    // listed are left out because observers cannot show them.
    for (const QSet<QString>* pending : {&m_pendingDuration, &m_pendingVolume}) {
        for (const QString& id : *pending) {
            if (isListed(id))
                analysis.insert(id);
        }
    }
    // Observers re-plan on every signal: announce only what they can see.
    const AnalysisReadiness readiness = requiredAnalysisReadiness();
    // Nothing changed that observers can see, so no signal is emitted.
    if (silence == m_publishedSilence && analysis == m_publishedAnalysis &&
        readiness == m_publishedReadiness)
        return;
    if (silence != m_publishedSilence)
        m_publishedSilence = silence;
    if (analysis != m_publishedAnalysis)
        m_publishedAnalysis = analysis;
    m_publishedReadiness = readiness;
    emit changed();
}

// --- jobs -------------------------------------------------------------------

namespace {

void reportJobFailure(const QString& text) {
    reportFailure(LogLevel::Warn, QStringLiteral("analysisPipeline.errorAnalysisJob"), text);
}

} // namespace

void AnalysisPipeline::scheduleDuration(const AudioFileEntry& entry) {
    if (m_pendingDuration.contains(entry.id))
        return;
    // The id is marked pending before the job starts, so a second call for the same file returns
    // early.
    m_pendingDuration.insert(entry.id);
    publish();
    // The coroutine gets a QPointer, so after its await it can tell whether the pipeline still
    // exists.
    runDurationJob(QPointer<AnalysisPipeline>(this), entry);
}

QCoro::Task<void> AnalysisPipeline::runDurationJob(QPointer<AnalysisPipeline> self,
                                                   AudioFileEntry entry) {
    // The generation is read before the first await and compared afterwards. The body captures
    // copies and not the pipeline, so it can outlive the pipeline.
    const quint64 generation = self->m_generation;
    std::optional<QString> failure;
    try {
        auto body = [ffmpeg = &self->m_ffmpeg, entry, update = self->updater(),
                     inFlight = self->m_bodiesInFlight](JobContext context) {
            return durationBody(ffmpeg, entry, update, inFlight, std::move(context));
        };
        auto running = self->m_runners.analysisDuration.run(body);
        co_await running;
    } catch (const JobCancelledError&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure)
        reportJobFailure(*failure);
    // Failures are reported even when the pipeline is gone or the generation moved on, but only a
    // live, current pipeline touches its pending set.
    if (!self || self->m_generation != generation)
        co_return;
    // A body that threw ends as a failed duration, not as "analysing" for ever.
    if (failure)
        recordAnalysisOutcome(self->updater(), entry.id, kDurationFailure, StepOutcome::Failed);
    self->m_pendingDuration.remove(entry.id);
    self->publish();
}

void AnalysisPipeline::scheduleVolume(const AudioFileEntry& entry) {
    if (m_pendingVolume.contains(entry.id))
        return;
    m_volumeDue.remove(entry.id);
    m_pendingVolume.insert(entry.id);
    publish();
    runVolumeJob(QPointer<AnalysisPipeline>(this), entry);
}

QCoro::Task<void> AnalysisPipeline::runVolumeJob(QPointer<AnalysisPipeline> self,
                                                 AudioFileEntry entry) {
    const quint64 generation = self->m_generation;
    std::optional<QString> failure;
    try {
        auto body = [ffmpeg = &self->m_ffmpeg, entry, update = self->updater(),
                     inFlight = self->m_bodiesInFlight](JobContext context) {
            return volumeBody(ffmpeg, entry, update, inFlight, std::move(context));
        };
        auto running = self->m_runners.analysisVolume.run(body);
        co_await running;
    } catch (const JobCancelledError&) {
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure)
        reportJobFailure(*failure);
    // A failed volume job is only reported. No failure kind is recorded on the entry.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_pendingVolume.remove(entry.id);
    self->publish();
}

void AnalysisPipeline::scheduleSilence(const AudioFileEntry& entry, const DetectionConfig& config) {
    m_pendingSilence.insert(entry.id, config);
    // A volume still due rides along with this silence job's decode, unless a volume job is
    // already pending for the file.
    const bool withVolume = m_volumeDue.contains(entry.id) && !m_pendingVolume.contains(entry.id);
    if (withVolume)
        m_pendingVolume.insert(entry.id);
    publish();
    runSilenceJob(QPointer<AnalysisPipeline>(this), entry, config, m_generation, withVolume);
}

void AnalysisPipeline::settleVolumeOfSilenceJob(const AudioFileEntry& entry, bool measured) {
    // The volume stops being due only when the silence job measured it. Otherwise it stays due,
    // and runSilenceJob schedules a volume job of its own.
    m_pendingVolume.remove(entry.id);
    if (measured)
        m_volumeDue.remove(entry.id);
}

QCoro::Task<void> AnalysisPipeline::runSilenceJob(QPointer<AnalysisPipeline> self,
                                                  AudioFileEntry entry, DetectionConfig config,
                                                  quint64 generation, bool withVolume) {
    // Failed by default, so an exception that is not a cancellation ends as a failed attempt.
    AttemptStatus status = AttemptStatus::Failed;
    std::optional<QString> failure;
    // Shared with the job body, which sets it when the volume was measured. It is read after the
    // await.
    auto volumeDone = std::make_shared<bool>(false);
    try {
        SilenceJobParts parts;
        parts.ffmpeg = &self->m_ffmpeg;
        parts.update = self->updater();
        // The job is stale once its file leaves the list or the settings move on.
        parts.stale = [self, id = entry.id, config] {
            return !self || !self->isListed(id) || !(self->m_latestConfig == config);
        };
        // gone only asks whether the file is still listed, while stale also checks whether the
        // settings changed.
        parts.gone = [self, id = entry.id] { return !self || !self->isListed(id); };
        parts.inFlight = self->m_bodiesInFlight;
        parts.library = self->m_library;
        parts.pipeline = self;
        parts.extras.pieces = self->m_parallelJobs;
        parts.extras.volume = withVolume;
        parts.extras.volumeDone = volumeDone;
        auto body = [entry, config, parts](JobContext context) {
            return silenceBody(entry, config, parts, std::move(context));
        };
        auto running = self->m_runners.analysisSilence.run(body);
        const StepOutcome outcome = co_await running;
        status = outcome == StepOutcome::Succeeded ? AttemptStatus::Succeeded
                 : outcome == StepOutcome::Failed  ? AttemptStatus::Failed
                                                   : AttemptStatus::Cancelled;
    } catch (const JobCancelledError&) {
        status = AttemptStatus::Cancelled;
    } catch (const std::exception& error) {
        failure = failureText(error);
        status = AttemptStatus::Failed;
    }
    if (failure)
        reportJobFailure(*failure);
    // Without the pipeline nothing is settled. The failure was already reported.
    if (!self)
        co_return;
    // After a cancel-all the volume sets were already cleared, so they are only settled in the
    // same generation.
    if (withVolume && generation == self->m_generation)
        self->settleVolumeOfSilenceJob(entry, *volumeDone);
    self->settleSilence(entry.id, config, generation, status);
    // A volume the silence job could not measure (cancelled before its run,
    // or the run failed) gets a job of its own unless another silence job
    // of the file takes it on.
    if (generation == self->m_generation && self->m_volumeDue.contains(entry.id) &&
        !self->m_pendingVolume.contains(entry.id) && self->isListed(entry.id)) {
        // scheduleVolume has already published, and the publish below is one more announcement.
        self->scheduleVolume(entry);
        self->publish();
    }
}

void AnalysisPipeline::settleSilence(const QString& fileId, const DetectionConfig& config,
                                     quint64 generation, AttemptStatus status) {
    if (generation != m_generation)
        return; // a cancel-all came in between: this result is stale
    m_pendingSilence.remove(fileId);
    // A result counts as an attempt only for a listed file under the current settings. Otherwise
    // needsSilence is still true for the file and reconcile schedules it again.
    if (isListed(fileId) && config == m_latestConfig) {
        m_attempts.insert(fileId, {config, status});
        const StepOutcome outcome = status == AttemptStatus::Succeeded ? StepOutcome::Succeeded
                                    : status == AttemptStatus::Failed  ? StepOutcome::Failed
                                                                       : StepOutcome::Cancelled;
        recordAnalysisOutcome(updater(), fileId, kSilenceFailure, outcome);
    }
    // Reconciling after each finished job schedules files whose settings changed while this job
    // ran.
    reconcile();
}

} // namespace tessaly::ui
