/*
 * Gives the lowercase names of the queue, replace-policy and status enums and holds the fixed
 * table of job kinds, which the lookups below search by kind. The table fixes each kind's queue,
 * replace policy and optional overlay texts.
 */
#include "ui/engine/job_types.h"

namespace tessaly::ui {

QString jobQueueName(JobQueue queue) {
    switch (queue) {
    case JobQueue::Interactive:
        return QStringLiteral("interactive");
    case JobQueue::Background:
        return QStringLiteral("background");
    case JobQueue::Blocking:
        return QStringLiteral("blocking");
    }
    // Reached only for a value outside the enumerators, which yields an empty string.
    return {};
}

QString replacePolicyName(ReplacePolicy policy) {
    // Any policy other than ReplaceKind maps to "none".
    return policy == ReplacePolicy::ReplaceKind ? QStringLiteral("replace_kind")
                                                : QStringLiteral("none");
}

QString jobStatusName(JobStatus status) {
    switch (status) {
    case JobStatus::Queued:
        return QStringLiteral("queued");
    case JobStatus::Running:
        return QStringLiteral("running");
    case JobStatus::Succeeded:
        return QStringLiteral("succeeded");
    case JobStatus::Failed:
        return QStringLiteral("failed");
    case JobStatus::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

const QList<JobDefinition>& jobDefinitions() {
    // Built once, on the first call. The three analysis kinds share the background queue and never
    // replace each other. Preview render (interactive) and track export (blocking) both cancel
    // older jobs of their kind, and only export carries overlay texts.
    static const QList<JobDefinition> definitions = {
        {job_kinds::kAnalysisDuration, JobQueue::Background, ReplacePolicy::None, std::nullopt},
        {job_kinds::kAnalysisVolume, JobQueue::Background, ReplacePolicy::None, std::nullopt},
        {job_kinds::kAnalysisSilence, JobQueue::Background, ReplacePolicy::None, std::nullopt},
        {job_kinds::kPreviewRender, JobQueue::Interactive, ReplacePolicy::ReplaceKind,
         std::nullopt},
        {job_kinds::kExportTracks, JobQueue::Blocking, ReplacePolicy::ReplaceKind,
         BlockingUi{QStringLiteral("blocking.exportingTracksTitle"),
                    QStringLiteral("blocking.exportingTracksDescription"),
                    QStringLiteral("track_export")}},
    };
    return definitions;
}

std::optional<JobDefinition> findJobDefinition(const QString& kind) {
    // Linear scan in table order; the first entry with an equal kind wins.
    for (const auto& definition : jobDefinitions())
        if (definition.kind == kind)
            return definition;
    return std::nullopt;
}

std::optional<BlockingUi> blockingUiForKind(const QString& kind) {
    // A known kind without overlay texts passes its empty optional through unchanged.
    if (auto definition = findJobDefinition(kind))
        return definition->blockingUi;
    return std::nullopt;
}

bool isRequiredAnalysisKind(const QString& kind) {
    // Volume analysis is deliberately not counted.
    return kind == job_kinds::kAnalysisDuration || kind == job_kinds::kAnalysisSilence;
}

} // namespace tessaly::ui
