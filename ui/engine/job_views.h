#pragma once

#include "ui/engine/job_scheduler.h"

namespace tessaly::ui {

using JobFilter = std::function<bool(const JobRecord&)>;

// True if some active job passes the filter (every active job when empty).
bool hasActiveJob(const JobScheduler& scheduler, const JobFilter& filter = {});
// Active required-analysis jobs ("analysis.duration", "analysis.silence").
bool hasActiveRequiredAnalysis(const JobScheduler& scheduler);

// The active records split into the three queues, each ascending by createdAt.
struct ActiveJobsByQueue {
    QList<JobRecord> interactive;
    QList<JobRecord> background;
    QList<JobRecord> blocking;

    const QList<JobRecord>& of(JobQueue queue) const;
    int total() const { return interactive.size() + background.size() + blocking.size(); }
};
ActiveJobsByQueue activeJobsByQueue(const JobScheduler& scheduler);

// The running blocking job, else the first queued one, else none.
std::optional<JobRecord> activeBlockingJob(const JobScheduler& scheduler);

} // namespace tessaly::ui
