#include "ui/engine/job_scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

namespace tessaly::ui {

namespace {

Millis now() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Resets a flag when leaving scope, also when a listener throws.
struct FlagGuard {
    bool& flag;
    ~FlagGuard() { flag = false; }
};

// The outcome of a terminal record as a waiter receives it.
std::any outcomeOf(const JobRecord& record) {
    switch (record.status) {
    case JobStatus::Succeeded:
        return record.result.value_or(std::any{});
    case JobStatus::Cancelled:
        throw JobCancelledError(record.id);
    default:
        throw Failure(record.error.value_or(QStringLiteral("Job %1 failed.").arg(record.id)));
    }
}

} // namespace

JobScheduler::JobScheduler(QObject* parent) : QObject(parent) {
    for (JobQueue queue : kJobQueues)
        m_waiting[queue] = {};
    // Quitting while FFmpeg runs must not orphan it: every job's signal is
    // set, and the runner's listener kills the process.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this]() { cancelAll(); });
}

JobScheduler::~JobScheduler() {
    // Bodies still running learn of the end through their signals; their late
    // outcomes find no scheduler and are dropped.
    auto running = std::move(m_running);
    m_running.clear();
    for (auto& entry : running)
        entry.signal->set();
}

JobScheduler& JobScheduler::shared() {
    static JobScheduler* scheduler = new JobScheduler();
    return *scheduler;
}

QString JobScheduler::enqueueJob(RunRequest request) {
    if (request.replacePolicy == ReplacePolicy::ReplaceKind)
        cancelJobsByKind(request.kind);

    const QString id = QStringLiteral("job-%1").arg(++m_counter);
    m_creationNumber.insert(id, m_counter);
    JobRecord record;
    record.id = id;
    record.kind = request.kind;
    record.queue = request.queue;
    record.status = JobStatus::Queued;
    record.createdAt = now();

    m_waiting[request.queue].append(id);
    m_requests.insert(id, std::move(request));
    m_order.append(id);
    writeRecord(record);
    notify();
    dispatch();
    return id;
}

QCoro::Task<std::any> JobScheduler::waitForJob(QString jobId) {
    auto it = m_records.find(jobId);
    if (it == m_records.end())
        throw Failure(QStringLiteral("Unknown job ID: %1").arg(jobId));
    if (!it->second.isActive())
        co_return outcomeOf(it->second);

    Deferred<std::any> outcome;
    m_waiters[jobId].append(outcome);
    std::any value = co_await outcome;
    co_return value;
}

bool JobScheduler::cancelJob(const QString& jobId) {
    auto it = m_records.find(jobId);
    if (it == m_records.end() || !it->second.isActive())
        return false;

    if (it->second.status == JobStatus::Queued) {
        for (auto& [queue, ids] : m_waiting)
            ids.removeAll(jobId);
    } else if (auto running = m_running.find(jobId); running != m_running.end()) {
        // The slot is free from now on, while the body may still be winding
        // down (its FFmpeg being killed by the signal's listener).
        const auto signal = running->signal;
        m_running.erase(running);
        signal->set();
    }
    m_requests.remove(jobId);

    JobRecord record = m_records.at(jobId);
    record.status = JobStatus::Cancelled;
    record.finishedAt = now();
    record.result.reset();
    record.error.reset();
    writeRecord(record);
    notify();
    settleWaiters(record);
    dispatch();
    return true;
}

int JobScheduler::cancelJobsByKind(const QString& kind) {
    return cancelMatching([&kind](const JobRecord& record) { return record.kind == kind; });
}

int JobScheduler::cancelAll() {
    return cancelMatching({});
}

int JobScheduler::cancelMatching(const std::function<bool(const JobRecord&)>& matches) {
    // Without the hold, each cancel would start the next queued job of its
    // queue (spawning FFmpeg) only for the next cancel to kill it.
    DispatchHold hold(*this);
    int cancelled = 0;
    for (const JobRecord& record : listActiveJobs())
        if ((!matches || matches(record)) && cancelJob(record.id))
            ++cancelled;
    return cancelled;
}

JobScheduler::DispatchHold::DispatchHold(JobScheduler& owner) : scheduler(owner) {
    ++scheduler.m_dispatchHolds;
}

JobScheduler::DispatchHold::~DispatchHold() {
    if (--scheduler.m_dispatchHolds == 0)
        scheduler.dispatch();
}

std::optional<JobRecord> JobScheduler::getJob(const QString& jobId) const {
    auto it = m_records.find(jobId);
    if (it == m_records.end())
        return std::nullopt;
    return it->second;
}

QList<JobRecord> JobScheduler::listJobs() const {
    QList<JobRecord> records;
    records.reserve(m_order.size());
    for (const QString& id : m_order)
        records.append(m_records.at(id));
    std::stable_sort(records.begin(), records.end(), [](const JobRecord& a, const JobRecord& b) {
        return a.createdAt < b.createdAt;
    });
    return records;
}

bool JobScheduler::anyActive(const std::function<bool(const JobRecord&)>& matches) const {
    for (const auto& [number, id] : m_active)
        if (matches(m_records.at(id)))
            return true;
    return false;
}

QList<JobRecord> JobScheduler::listActiveJobs(JobQueue queue) const {
    QList<JobRecord> records;
    const auto found = m_activeByQueue.find(queue);
    if (found == m_activeByQueue.end())
        return records;
    records.reserve(int(found->second.size()));
    for (const auto& [number, id] : found->second)
        records.append(m_records.at(id));
    return records;
}

QList<JobRecord> JobScheduler::listActiveJobs() const {
    QList<JobRecord> records;
    records.reserve(int(m_active.size()));
    for (const auto& [number, id] : m_active)
        records.append(m_records.at(id));
    return records;
}

std::function<void()> JobScheduler::subscribe(std::function<void()> listener) {
    const int handle = m_nextListener++;
    m_listeners.emplace(handle, std::move(listener));
    QPointer<JobScheduler> self(this);
    return [self, handle]() {
        if (self)
            self->m_listeners.erase(handle);
    };
}

void JobScheduler::writeRecord(const JobRecord& record) {
    const auto previous = m_records.find(record.id);
    const bool wasActive = previous != m_records.end() && previous->second.isActive();
    if (record.isActive() != wasActive)
        m_activeKinds[record.kind] += record.isActive() ? 1 : -1;
    m_records[record.id] = record;
    const quint64 number = m_creationNumber.value(record.id);
    if (record.isActive()) {
        m_active[number] = record.id;
        m_activeByQueue[record.queue][number] = record.id;
    } else {
        m_active.erase(number);
        m_activeByQueue[record.queue].erase(number);
    }
    ++m_version;
}

void JobScheduler::notify() {
    // A listener may unsubscribe (or subscribe) while being called.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners)
        if (m_listeners.count(handle))
            listener();
    emit changed();
}

void JobScheduler::settleWaiters(const JobRecord& record) {
    const auto waiters = m_waiters.take(record.id);
    for (auto waiter : waiters) {
        try {
            waiter.resolve(outcomeOf(record));
        } catch (...) {
            waiter.reject(std::current_exception());
        }
    }
}

bool JobScheduler::hasStartable(JobQueue queue) {
    // Cancelled jobs stay in the waiting list until they reach its head:
    // checking only the head keeps each dispatch from walking a thousand
    // queued jobs.
    QStringList& ids = m_waiting[queue];
    while (!ids.isEmpty()) {
        const QString& id = ids.first();
        auto it = m_records.find(id);
        if (m_requests.contains(id) && it != m_records.end() &&
            it->second.status == JobStatus::Queued)
            return true;
        ids.removeFirst();
    }
    return false;
}

void JobScheduler::setBackgroundConcurrency(int jobs) {
    m_backgroundConcurrency = std::max(1, jobs);
    dispatch();
}

std::optional<JobQueue> JobScheduler::chooseQueue() {
    auto running = [this](JobQueue queue) {
        return int(std::count_if(m_running.cbegin(), m_running.cend(),
                                 [queue](const Running& entry) { return entry.queue == queue; }));
    };
    const bool blockingRuns = running(JobQueue::Blocking) > 0;
    const bool blockingWaits = hasStartable(JobQueue::Blocking);
    if (blockingWaits && !blockingRuns)
        return JobQueue::Blocking;
    if (blockingRuns || blockingWaits)
        return std::nullopt;
    if (hasStartable(JobQueue::Interactive) && running(JobQueue::Interactive) == 0)
        return JobQueue::Interactive;
    if (hasStartable(JobQueue::Background) &&
        running(JobQueue::Background) < m_backgroundConcurrency)
        return JobQueue::Background;
    return std::nullopt;
}

void JobScheduler::dispatch() {
    // Bodies start eagerly and may finish, enqueue or cancel inside startJob;
    // such nested calls ask for another round instead of dispatching twice.
    if (m_dispatching) {
        m_dispatchAgain = true;
        return;
    }
    if (m_dispatchHolds > 0)
        return; // the hold's release dispatches
    m_dispatching = true;
    FlagGuard guard{m_dispatching};
    do {
        m_dispatchAgain = false;
        while (auto queue = chooseQueue())
            startJob(m_waiting[*queue].takeFirst());
    } while (m_dispatchAgain);
}

void JobScheduler::startJob(const QString& jobId) {
    auto signal = std::make_shared<CancellationSignal>(jobId);
    JobRecord record = m_records.at(jobId);
    m_running.insert(jobId, Running{record.queue, signal});

    record.status = JobStatus::Running;
    record.startedAt = now();
    writeRecord(record);
    notify();
    if (!m_running.contains(jobId))
        return; // cancelled by a listener

    JobContext context;
    context.jobId = jobId;
    context.signal = signal;
    auto body = std::make_shared<JobBody>(m_requests.value(jobId).body);
    driveJob(QPointer<JobScheduler>(this), std::move(body), std::move(context));
}

QCoro::Task<void> JobScheduler::driveJob(QPointer<JobScheduler> self, std::shared_ptr<JobBody> body,
                                         JobContext context) {
    // The body (and whatever its lambda captured) lives in this frame until
    // the body has ended, even when the job was cancelled long before.
    std::optional<std::any> value;
    std::optional<QString> error;
    try {
        if (!*body)
            throw Failure(QStringLiteral("Job %1 has no body.").arg(context.jobId));
        QCoro::Task<std::any> task = (*body)(context);
        std::any result = co_await task;
        value = std::move(result);
    } catch (const std::exception& failure) {
        error = failureText(failure);
    } catch (...) {
        error = QStringLiteral("Job %1 failed.").arg(context.jobId);
    }
    if (!self)
        co_return;
    const JobStatus status = context.isCancelled() ? JobStatus::Cancelled
                             : error               ? JobStatus::Failed
                                                   : JobStatus::Succeeded;
    self->applyOutcome(context.jobId, status, std::move(value), std::move(error));
}

void JobScheduler::applyOutcome(const QString& jobId, JobStatus status,
                                std::optional<std::any> result, std::optional<QString> error) {
    // A job cancelled through cancelJob has left the running table; its late
    // outcome changes nothing.
    if (!m_running.contains(jobId))
        return;
    m_running.remove(jobId);
    m_requests.remove(jobId);

    JobRecord record = m_records.at(jobId);
    record.status = status;
    record.finishedAt = now();
    record.result.reset();
    record.error.reset();
    if (status == JobStatus::Succeeded)
        record.result = std::move(result);
    else if (status == JobStatus::Failed)
        record.error = std::move(error);
    writeRecord(record);
    notify();
    settleWaiters(record);
    dispatch();
}

} // namespace tessaly::ui
