#include "ui/engine/job_views.h"

namespace tessaly::ui {

bool hasActiveJob(const JobScheduler& scheduler, const JobFilter& filter) {
    for (const JobRecord& record : scheduler.listActiveJobs())
        if (record.isActive() && (!filter || filter(record)))
            return true;
    return false;
}

bool hasActiveRequiredAnalysis(const JobScheduler& scheduler) {
    return hasActiveJob(
        scheduler, [](const JobRecord& record) { return isRequiredAnalysisKind(record.kind); });
}

const QList<JobRecord>& ActiveJobsByQueue::of(JobQueue queue) const {
    switch (queue) {
    case JobQueue::Interactive:
        return interactive;
    case JobQueue::Background:
        return background;
    case JobQueue::Blocking:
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
    const QList<JobRecord> blocking = scheduler.listActiveJobs(JobQueue::Blocking);
    for (const JobRecord& record : blocking)
        if (record.status == JobStatus::Running)
            return record;
    if (!blocking.isEmpty())
        return blocking.first();
    return std::nullopt;
}

} // namespace tessaly::ui
