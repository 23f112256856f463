#pragma once

#include "ui/engine/deferred.h"
#include "ui/engine/job_types.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>

namespace tessaly::ui {

// Every long-running piece of work runs here. Three queues: "interactive" and
// "blocking" run one job at a time, "background" up to its concurrency limit
// (one unless raised, so that analysis can use every core); a blocking job
// holds back every new start of the other queues; "replace_kind" jobs cancel
// older jobs of their kind. Lives on the UI event thread and takes no locks.
class JobScheduler : public QObject {
    Q_OBJECT
public:
    explicit JobScheduler(QObject* parent = nullptr);
    ~JobScheduler() override;

    // The process-wide scheduler of the UI layer, made on first use.
    static JobScheduler& shared();

    QString enqueueJob(RunRequest request);
    // The job's result, or its failure (JobCancelledError for a cancelled
    // job, "Unknown job ID: {id}" for an id that names no job).
    QCoro::Task<std::any> waitForJob(QString jobId);
    bool cancelJob(const QString& jobId);
    int cancelJobsByKind(const QString& kind);
    // Cancels every active job (used when the application quits).
    int cancelAll();

    std::optional<JobRecord> getJob(const QString& jobId) const;
    QList<JobRecord> listJobs() const; // ascending by createdAt
    // Queued and running records in creation order, from an index that does
    // not grow with the history.
    QList<JobRecord> listActiveJobs() const;
    // The same for one queue: the overlay asks for the blocking job on every
    // change while a large import queues a thousand analysis jobs.
    QList<JobRecord> listActiveJobs(JobQueue queue) const;
    // Whether an active record passes `matches`, and how many active jobs a
    // kind has: asked on every change, answered without copying records.
    bool anyActive(const std::function<bool(const JobRecord&)>& matches) const;
    int activeJobsOfKind(const QString& kind) const { return m_activeKinds.value(kind); }
    // Listeners run synchronously, in subscription order, on every record
    // change. The returned function removes the listener.
    std::function<void()> subscribe(std::function<void()> listener);
    qint64 getVersion() const { return m_version; }

    // How many background jobs may run at once (at least 1). Raising it
    // starts waiting jobs at once; lowering it lets running jobs finish.
    void setBackgroundConcurrency(int jobs);
    int backgroundConcurrency() const { return m_backgroundConcurrency; }

signals:
    void changed(); // after the listeners, on every record change

private:
    struct Running {
        JobQueue queue;
        std::shared_ptr<CancellationSignal> signal;
    };

    // Holds dispatch while a bulk cancel runs; the last release dispatches.
    struct DispatchHold {
        JobScheduler& scheduler;
        explicit DispatchHold(JobScheduler& owner);
        ~DispatchHold();
    };

    int cancelMatching(const std::function<bool(const JobRecord&)>& matches);
    void writeRecord(const JobRecord& record);
    void notify();
    void settleWaiters(const JobRecord& record);
    void dispatch();
    bool hasStartable(JobQueue queue);
    std::optional<JobQueue> chooseQueue();
    void startJob(const QString& jobId);
    void applyOutcome(const QString& jobId, JobStatus status, std::optional<std::any> result,
                      std::optional<QString> error);
    static QCoro::Task<void> driveJob(QPointer<JobScheduler> self, std::shared_ptr<JobBody> body,
                                      JobContext context);

    std::map<QString, JobRecord> m_records; // by id
    QStringList m_order;                    // ids in creation order
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
    QHash<QString, QList<Deferred<std::any>>> m_waiters;
    std::map<JobQueue, QStringList> m_waiting;
    QHash<QString, RunRequest> m_requests;
    QHash<QString, Running> m_running;
    quint64 m_counter = 0;
    qint64 m_version = 0;
    std::map<quint64, QString> m_active; // creation number -> id
    std::map<JobQueue, std::map<quint64, QString>> m_activeByQueue;
    QHash<QString, int> m_activeKinds;
    QHash<QString, quint64> m_creationNumber;
    int m_backgroundConcurrency = 1;
    int m_dispatchHolds = 0;
    bool m_dispatching = false;
    bool m_dispatchAgain = false;
};

} // namespace tessaly::ui
