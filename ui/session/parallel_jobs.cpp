/*
 * Reads, validates and writes the parallel-jobs preference through a PreferenceStore under
 * kParallelJobsKey, always yielding a count of at least 1.
 */
#include "ui/session/parallel_jobs.h"

#include "core/failure.h"
#include "ui/sources/preference_store.h"

#include <QThread>
#include <algorithm>

namespace tessaly::ui {

int defaultParallelJobs() {
    // Clamped, so a platform count of zero or less still gives one job.
    return std::max(1, QThread::idealThreadCount());
}

std::optional<int> parseParallelJobs(const QString& text) {
    bool ok = false;
    // Surrounding spaces are dropped: " 4 " gives 4, while "0", "-2" or "4x" give none.
    const int jobs = text.trimmed().toInt(&ok);
    if (!ok || jobs < 1)
        return std::nullopt;
    return jobs;
}

int loadParallelJobs(PreferenceStore* store) {
    if (!store || !store->isAvailable())
        return defaultParallelJobs();
    try {
        const std::optional<QString> stored = store->read(kParallelJobsKey);
        if (!stored || stored->isEmpty())
            return defaultParallelJobs();
        if (const std::optional<int> jobs = parseParallelJobs(*stored))
            return *jobs;
        // A stored value that does not parse is deleted, so later loads see an absent key.
        store->remove(kParallelJobsKey);
    } catch (const std::exception&) {
        // An unreadable value counts as absent.
    }
    return defaultParallelJobs();
}

void storeParallelJobs(PreferenceStore* store, int jobs) {
    if (!store || !store->isAvailable())
        throw Failure(QStringLiteral("Parallel jobs storage is unavailable."));
    store->write(kParallelJobsKey, QString::number(std::max(1, jobs)));
}

} // namespace tessaly::ui
