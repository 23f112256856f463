/*
 * Turns per-file analysis state into one readiness summary and a reason code for it. A shared
 * template walks the files once. For each file it derives a duration status and a silence status
 * from the pending jobs, the recorded failure kinds, the entry's fields and the last silence
 * attempt. The two public overloads differ only in how pending pause jobs are keyed, and both
 * forward to that template. The reason function then ranks pending above failed above succeeded.
 */
#include "ui/sources/analysis_readiness.h"

namespace tessaly::ui {

namespace {
enum class FileStatus { Outstanding, Failed, Succeeded };
}

// The checks are ordered, so a readiness that is both pending and failed reports analysis_running,
// and analysis_failed appears only once no job is outstanding.
std::optional<QString> analysisReadinessReason(const AnalysisReadiness& readiness) {
    if (readiness.pending)
        return QStringLiteral("analysis_running");
    if (readiness.failed)
        return QStringLiteral("analysis_failed");
    if (readiness.succeeded)
        return std::nullopt;
    return QStringLiteral("analysis_incomplete");
}

namespace {
// Only contains is called on pendingSilence, so it may be either a QSet of ids or the pipeline's
// QHash keyed by id, and the hash need not be copied into a set first.
template <typename PendingSilence>
AnalysisReadiness
readinessOf(const QList<AudioFileEntry>& files, const QSet<QString>& pendingDuration,
            const PendingSilence& pendingSilence, const QHash<QString, SilenceAttempt>& attempts,
            const DetectionConfig& config) {
    AnalysisReadiness readiness;
    for (const auto& entry : files) {
        // A pending job outranks a recorded failure, so a retry shows as outstanding;
        // entry.duration is tested for presence, so a measured 0.0 still counts as succeeded.
        const FileStatus duration = pendingDuration.contains(entry.id) ? FileStatus::Outstanding
                                    : entry.analysisFailureKinds.contains(kDurationFailure)
                                        ? FileStatus::Failed
                                    : entry.duration ? FileStatus::Succeeded
                                                     : FileStatus::Outstanding;
        const auto attempt = attempts.constFind(entry.id);
        // A succeeded attempt counts only under the config being checked, so an attempt made with
        // older detection values leaves the file outstanding until it is analysed again.
        const bool attemptSucceeded = attempt != attempts.constEnd() &&
                                      attempt->status == AttemptStatus::Succeeded &&
                                      attempt->detectionConfig == config;
        const FileStatus silence = pendingSilence.contains(entry.id) ? FileStatus::Outstanding
                                   : entry.analysisFailureKinds.contains(kSilenceFailure)
                                       ? FileStatus::Failed
                                   : attemptSucceeded ? FileStatus::Succeeded
                                                      : FileStatus::Outstanding;
        // Failure is read from the failure kinds alone, independent of the pending state, so a
        // file being retried still marks the whole readiness failed.
        if (entry.analysisFailureKinds.contains(kDurationFailure) ||
            entry.analysisFailureKinds.contains(kSilenceFailure))
            readiness.failed = true;
        // Example: duration Succeeded and silence Outstanding give pending true and succeeded
        // false; an empty list keeps the defaults of pending false, failed false and succeeded
        // true.
        for (FileStatus status : {duration, silence}) {
            if (status == FileStatus::Outstanding)
                readiness.pending = true;
            if (status != FileStatus::Succeeded)
                readiness.succeeded = false;
        }
    }
    return readiness;
}
} // namespace

AnalysisReadiness computeAnalysisReadiness(const QList<AudioFileEntry>& files,
                                           const QSet<QString>& pendingDuration,
                                           const QSet<QString>& pendingSilence,
                                           const QHash<QString, SilenceAttempt>& attempts,
                                           const DetectionConfig& config) {
    return readinessOf(files, pendingDuration, pendingSilence, attempts, config);
}

AnalysisReadiness computeAnalysisReadiness(const QList<AudioFileEntry>& files,
                                           const QSet<QString>& pendingDuration,
                                           const QHash<QString, DetectionConfig>& pendingSilence,
                                           const QHash<QString, SilenceAttempt>& attempts,
                                           const DetectionConfig& config) {
    return readinessOf(files, pendingDuration, pendingSilence, attempts, config);
}

} // namespace tessaly::ui
