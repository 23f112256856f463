/*
 * Answers the UI's questions about active jobs through the scheduler's active indexes and per-kind
 * counters, so no full job history is walked. It covers whether a matching job is active, whether
 * required analysis runs, the active records per queue, and which blocking job the overlay shows.
 */
#include "ui/engine/job_views.h"

namespace tessaly::ui {

bool hasActiveJob(const JobScheduler& scheduler, const JobFilter& filter) {
    // anyActive visits only active records. With an empty filter the result is true whenever any
    // job is queued or running.
    return scheduler.anyActive(
        [&](const JobRecord& record) { return record.isActive() && (!filter || filter(record)); });
}

bool hasActiveRequiredAnalysis(const JobScheduler& scheduler) {
    // Reads the per-kind counters, so no records are copied.
    return scheduler.activeJobsOfKind(job_kinds::kAnalysisDuration) > 0 ||
           scheduler.activeJobsOfKind(job_kinds::kAnalysisSilence) > 0;
}

const QList<JobRecord>& ActiveJobsByQueue::of(JobQueue queue) const {
    switch (queue) {
    case JobQueue::Interactive:
        return interactive;
    case JobQueue::Background:
        return background;
    case JobQueue::Blocking:
        // Falls through to the blocking list below, as does a value outside the enumerators.
        break;
    }
    return blocking;
}

ActiveJobsByQueue activeJobsByQueue(const JobScheduler& scheduler) {
    ActiveJobsByQueue split;
    split.interactive = scheduler.listActiveJobs(JobQueue::Interactive);
    split.background = scheduler.listActiveJobs(JobQueue::Background);
    split.blocking = scheduler.listActiveJobs(JobQueue::Blocking);
    return split;
}

std::optional<JobRecord> activeBlockingJob(const JobScheduler& scheduler) {
    // Records arrive in creation order.
    const QList<JobRecord> blocking = scheduler.listActiveJobs(JobQueue::Blocking);
    for (const JobRecord& record : blocking)
        if (record.status == JobStatus::Running)
            return record;
    // No blocking job is running yet, so the oldest queued one is shown.
    if (!blocking.isEmpty())
        return blocking.first();
    return std::nullopt;
}

} // namespace tessaly::ui
