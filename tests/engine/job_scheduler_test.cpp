/*
 * Tests JobScheduler: job ids job-1, job-2 and so on in enqueue order, status changes from queued
 * to running to succeeded, failed or cancelled, with a version counter and listener notifications,
 * dispatch order within each queue, cancelling one job, a kind or all jobs, preview replacement,
 * blocking jobs holding back other starts, and the background concurrency limit. Gate objects
 * expose started and finished flags and a release to resolve, so tests control when each body
 * ends. pumpUntil runs events until a condition holds, and many checks run with no pumping because
 * the scheduler starts the next job inside enqueueJob or cancelJob.
 */
#include "tests/engine/engine_test_support.h"
#include "tests/engine/job_test_bodies.h"
#include "tests/support/run_task.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/job_views.h"

#include <QCoroTimer>
#include <chrono>
#include <stdexcept>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::pumpEvents;
using tessaly::test::pumpUntil;
using tessaly::test::runTask;

namespace {

using namespace tessaly::test;

// Waits for a job and returns the failure text ("" when it succeeded).
QString failureOfWait(JobScheduler& scheduler, const QString& id, QString* cancelledJob = nullptr) {
    // JobCancelledError gets its own clause so the cancelled job's id can be copied out for the
    // caller; any other Failure only gives its message, and a successful wait falls through to an
    // empty string.
    try {
        runTask(scheduler.waitForJob(id));
    } catch (const JobCancelledError& error) {
        if (cancelledJob)
            *cancelledJob = error.jobId();
        return error.message();
    } catch (const Failure& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(JobScheduler, RecordsChangeInOrderAndDispatchFollowsTheListeners) {
    JobScheduler scheduler;
    QStringList snapshots;
    // The listener snapshots every record's status each time it is called, so snapshots lists the
    // notifications in order.
    auto unsubscribe = scheduler.subscribe([&]() {
        QStringList parts;
        for (const JobRecord& record : scheduler.listJobs())
            parts.append(record.id + QLatin1Char('=') + jobStatusName(record.status));
        snapshots.append(parts.join(QLatin1Char(' ')));
    });

    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    // background() uses the silence kind; the first job starts inside enqueueJob, while the second
    // stays queued because the background queue runs one job at a time here.
    const QString id1 = scheduler.enqueueJob(background(first));
    const QString id2 = scheduler.enqueueJob(background(second));
    EXPECT_EQ(id1, "job-1");
    EXPECT_EQ(id2, "job-2");
    EXPECT_TRUE(first->started);
    EXPECT_FALSE(second->started);

    // The gate's value, 42, becomes the body's result; pumping until job-2 starts lets the
    // scheduler record the end and dispatch the next job.
    first->release.resolve(42);
    ASSERT_TRUE(pumpUntil([&]() { return second->started; }));

    // The finished record is announced while job-2 still waits: listeners
    // come before the next dispatch.
    const QStringList expected = {"job-1=queued", "job-1=running", "job-1=running job-2=queued",
                                  "job-1=succeeded job-2=queued", "job-1=succeeded job-2=running"};
    EXPECT_EQ(snapshots, expected);
    // Five notifications and version 5: each record change raises the version by one and notifies
    // once.
    EXPECT_EQ(scheduler.getVersion(), 5);

    const JobRecord done = scheduler.getJob(id1).value();
    EXPECT_EQ(done.kind, job_kinds::kAnalysisSilence);
    EXPECT_EQ(done.queue, JobQueue::Background);
    // Both timestamps are set for a finished job, and createdAt is no later than startedAt, which
    // is no later than finishedAt.
    ASSERT_TRUE(done.startedAt && done.finishedAt);
    EXPECT_LE(done.createdAt, *done.startedAt);
    EXPECT_LE(*done.startedAt, *done.finishedAt);
    EXPECT_EQ(std::any_cast<int>(done.result.value()), 42);
    EXPECT_FALSE(done.error.has_value());

    // An old job still answers from its record.
    EXPECT_EQ(std::any_cast<int>(runTask(scheduler.waitForJob(id1))), 42);

    unsubscribe();
    second->release.resolve(QStringLiteral("two"));
    EXPECT_EQ(std::any_cast<QString>(runTask(scheduler.waitForJob(id2))), "two");
    EXPECT_EQ(snapshots.size(), 5); // unsubscribed listeners hear nothing more
}

TEST(JobScheduler, FailingBodiesGiveFailedRecordsAndFailedWaits) {
    struct Case {
        const char* name;
        JobBody body;
        QString text;
    };
    // One body throws before any coroutine exists and the other throws std::runtime_error after a
    // suspension; both are expected to end as Failed with the exception's text as the error.
    const QList<Case> cases = {
        {"throws before returning a task",
         [](JobContext) -> QCoro::Task<std::any> { throw Failure(QStringLiteral("no input")); },
         QStringLiteral("no input")},
        {"fails after waiting",
         [](JobContext) -> QCoro::Task<std::any> {
             co_await QCoro::sleepFor(std::chrono::milliseconds(5));
             throw std::runtime_error("late failure");
         },
         QStringLiteral("late failure")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobScheduler scheduler;
        const QString id =
            scheduler.enqueueJob(request(job_kinds::kAnalysisVolume, JobQueue::Background, c.body));
        // This waiter is taken before the job ends; it must fail as well as the later wait in
        // failureOfWait, and it surfaces the std::runtime_error case as Failure too.
        QCoro::Task<std::any> early = scheduler.waitForJob(id);
        EXPECT_EQ(failureOfWait(scheduler, id), c.text);
        const JobRecord record = scheduler.getJob(id).value();
        EXPECT_EQ(record.status, JobStatus::Failed);
        EXPECT_EQ(record.error, c.text);
        EXPECT_FALSE(record.result.has_value());
        EXPECT_THROW(runTask(std::move(early)), Failure);
    }
}

TEST(JobScheduler, UnknownAndFinishedJobsAreNotCancelledAndNobodyHearsOfIt) {
    JobScheduler scheduler;
    auto gate = std::make_shared<Gate>();
    const QString id = scheduler.enqueueJob(background(gate));
    gate->release.resolve(1);
    ASSERT_TRUE(pumpUntil([&]() { return statusOf(scheduler, id) == JobStatus::Succeeded; }));

    int calls = 0;
    auto unsubscribe = scheduler.subscribe([&]() { ++calls; });
    const qint64 version = scheduler.getVersion();
    // A finished job, an unknown id and an unknown kind are all refused without a notification or
    // a version change.
    EXPECT_FALSE(scheduler.cancelJob(id));
    EXPECT_FALSE(scheduler.cancelJob(QStringLiteral("job-99")));
    EXPECT_EQ(scheduler.cancelJobsByKind(QStringLiteral("no.such.kind")), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(scheduler.getVersion(), version);
    EXPECT_EQ(statusOf(scheduler, id), JobStatus::Succeeded);

    // Waiting on an id that never existed fails at once with an unknown-job message instead of
    // hanging.
    EXPECT_EQ(failureOfWait(scheduler, QStringLiteral("job-99")), "Unknown job ID: job-99");
    EXPECT_FALSE(scheduler.getJob(QStringLiteral("job-99")).has_value());
    unsubscribe();
}

TEST(JobScheduler, CancellingAQueuedJobNeverStartsItsBody) {
    JobScheduler scheduler;
    auto running = std::make_shared<Gate>();
    auto queued = std::make_shared<Gate>();
    scheduler.enqueueJob(background(running));
    const QString id = scheduler.enqueueJob(background(queued));
    QCoro::Task<std::any> waiting = scheduler.waitForJob(id);

    // The queued job is cancelled directly: finishedAt is set but startedAt never is, because its
    // body never ran.
    EXPECT_TRUE(scheduler.cancelJob(id));
    const JobRecord record = scheduler.getJob(id).value();
    EXPECT_EQ(record.status, JobStatus::Cancelled);
    EXPECT_TRUE(record.finishedAt.has_value());
    EXPECT_FALSE(record.startedAt.has_value());

    QString cancelledJob;
    EXPECT_EQ(failureOfWait(scheduler, id, &cancelledJob), "Job job-2 was cancelled.");
    EXPECT_EQ(cancelledJob, id);
    EXPECT_THROW(runTask(std::move(waiting)), JobCancelledError);

    // Releasing the running job frees the slot, yet the cancelled job's body is still not started.
    running->release.resolve(0);
    pumpEvents();
    EXPECT_FALSE(queued->started);
}

TEST(JobScheduler, CancellingARunningJobFreesItsSlotAtOnceAndIgnoresItsLateEnd) {
    JobScheduler scheduler;
    auto slow = std::make_shared<Gate>();
    slow->endOnCancel = false; // keeps winding down after the cancel
    auto next = std::make_shared<Gate>();
    const QString slowId = scheduler.enqueueJob(background(slow));
    const QString nextId = scheduler.enqueueJob(background(next));
    QCoro::Task<std::any> waiting = scheduler.waitForJob(slowId);

    // The cancel frees the slot at once, so the next job starts inside cancelJob while the slow
    // body is still running.
    EXPECT_TRUE(scheduler.cancelJob(slowId));
    EXPECT_TRUE(next->started); // started inside cancelJob, before the old body ended
    EXPECT_EQ(statusOf(scheduler, nextId), JobStatus::Running);
    EXPECT_THROW(runTask(std::move(waiting)), JobCancelledError);
    // A job already marked Cancelled cannot be cancelled again.
    EXPECT_FALSE(scheduler.cancelJob(slowId));

    // The late end, with value 7, leaves the record Cancelled with no result and does not disturb
    // the job that took the slot.
    slow->release.resolve(7);
    ASSERT_TRUE(pumpUntil([&]() { return slow->finished; }));
    const JobRecord record = scheduler.getJob(slowId).value();
    EXPECT_EQ(record.status, JobStatus::Cancelled);
    EXPECT_FALSE(record.result.has_value());
    EXPECT_EQ(statusOf(scheduler, nextId), JobStatus::Running);
}

TEST(JobScheduler, ANewPreviewReplacesTheOlderOne) {
    JobScheduler scheduler;
    JobRunners runners(scheduler);
    auto older = std::make_shared<Gate>();
    auto newer = std::make_shared<Gate>();
    // Builds a body bound to one gate, so each run can be held open and released on its own.
    auto body = [](std::shared_ptr<Gate> gate) {
        return [gate](JobContext context) { return gatedBody(gate, std::move(context)); };
    };

    // The preview runner uses the replace_kind policy, so a second run cancels the first preview
    // of that kind.
    QCoro::Task<std::any> first = runners.previewRender.run(body(older));
    EXPECT_TRUE(older->started);
    // The replacement cancels job-1 and starts the newer body in the same call.
    QCoro::Task<std::any> second = runners.previewRender.run(body(newer));
    EXPECT_TRUE(newer->started); // the slot was freed by the replacement
    EXPECT_EQ(statusOf(scheduler, QStringLiteral("job-1")), JobStatus::Cancelled);
    EXPECT_THROW(runTask(std::move(first)), JobCancelledError);

    newer->release.resolve(QStringLiteral("rendered"));
    EXPECT_EQ(std::any_cast<QString>(runTask(std::move(second))), "rendered");
}

TEST(JobScheduler, ABlockingJobStartsAtOnceAndHoldsBackEveryOtherStart) {
    JobScheduler scheduler;
    auto analysis = std::make_shared<Gate>();
    auto queuedAnalysis1 = std::make_shared<Gate>();
    auto queuedAnalysis2 = std::make_shared<Gate>();
    auto exporting = std::make_shared<Gate>();
    auto preview = std::make_shared<Gate>();

    const QString a = scheduler.enqueueJob(background(analysis));
    const QString b = scheduler.enqueueJob(background(queuedAnalysis1));
    const QString c = scheduler.enqueueJob(background(queuedAnalysis2));
    const QString e = scheduler.enqueueJob(
        request(job_kinds::kExportTracks, JobQueue::Blocking, gated(exporting)));
    // The blocking export starts at once even though an analysis is already running on the
    // background queue.
    EXPECT_TRUE(exporting->started); // beside the running analysis
    EXPECT_EQ(activeBlockingJob(scheduler)->id, e);

    const QString p = scheduler.enqueueJob(
        request(job_kinds::kPreviewRender, JobQueue::Interactive, gated(preview)));
    // While the export runs, finishing the analysis starts neither the next analysis nor the
    // queued preview.
    analysis->release.resolve(1);
    ASSERT_TRUE(pumpUntil([&]() { return statusOf(scheduler, a) == JobStatus::Succeeded; }));
    EXPECT_FALSE(queuedAnalysis1->started);
    EXPECT_FALSE(preview->started);
    EXPECT_EQ(statusOf(scheduler, p), JobStatus::Queued);

    // When the export ends, the next background job and the preview both start, but the third
    // analysis still waits because the background queue runs one job at a time.
    exporting->release.resolve(2);
    ASSERT_TRUE(pumpUntil([&]() { return queuedAnalysis1->started && preview->started; }));
    EXPECT_FALSE(queuedAnalysis2->started);
    EXPECT_FALSE(activeBlockingJob(scheduler).has_value());

    queuedAnalysis1->release.resolve(3);
    ASSERT_TRUE(pumpUntil([&]() { return queuedAnalysis2->started; }));
    EXPECT_EQ(statusOf(scheduler, b), JobStatus::Succeeded);
    EXPECT_EQ(statusOf(scheduler, c), JobStatus::Running);
}

// started records names in start order, running is the count of bodies in progress, mostAtOnce is
// the peak of that count, and finished counts completed bodies.
struct OrderProbe {
    QStringList started;
    int running = 0;
    int mostAtOnce = 0;
    int finished = 0;
};

// running is raised before the suspension and lowered after it, so the 3 ms sleep makes any two
// bodies started together overlap and show up in mostAtOnce.
QCoro::Task<std::any> probedBody(QString name, OrderProbe* probe) {
    probe->started.append(name);
    probe->mostAtOnce = std::max(probe->mostAtOnce, ++probe->running);
    co_await QCoro::sleepFor(std::chrono::milliseconds(3));
    --probe->running;
    ++probe->finished;
    co_return std::any{};
}

TEST(JobScheduler, JobsOfOneQueueRunOneAfterAnotherInEnqueueOrder) {
    JobScheduler scheduler;
    OrderProbe probe;
    auto body = [&probe](QString name) {
        return [&probe, name](JobContext) { return probedBody(name, &probe); };
    };
    // Five background duration jobs go into the one background queue.
    for (int i = 1; i <= 5; ++i)
        scheduler.enqueueJob(request(job_kinds::kAnalysisDuration, JobQueue::Background,
                                     body(QStringLiteral("background %1").arg(i))));
    // The interactive queue runs beside the background one.
    auto preview = std::make_shared<Gate>();
    scheduler.enqueueJob(request(job_kinds::kPreviewRender, JobQueue::Interactive, gated(preview)));
    EXPECT_TRUE(preview->started);

    // All five ran in enqueue order and never more than one at a time, while the interactive
    // preview ran beside them.
    ASSERT_TRUE(pumpUntil([&]() { return probe.finished == 5; }));
    EXPECT_EQ(probe.started, QStringList({"background 1", "background 2", "background 3",
                                          "background 4", "background 5"}));
    EXPECT_EQ(probe.mostAtOnce, 1);
    preview->release.resolve(0);
}

TEST(JobScheduler, CancelByKindCancelsQueuedAndRunningJobsOfThatKindOnly) {
    JobScheduler scheduler;
    auto silence1 = std::make_shared<Gate>();
    auto volume = std::make_shared<Gate>();
    auto silence2 = std::make_shared<Gate>();
    const QString s1 = scheduler.enqueueJob(background(silence1));
    const QString v = scheduler.enqueueJob(background(volume, job_kinds::kAnalysisVolume));
    const QString s2 = scheduler.enqueueJob(background(silence2));

    // The count of 2 covers the running s1 and the queued s2; the volume job between them is left
    // alone.
    EXPECT_EQ(scheduler.cancelJobsByKind(job_kinds::kAnalysisSilence), 2);
    EXPECT_EQ(statusOf(scheduler, s1), JobStatus::Cancelled);
    EXPECT_EQ(statusOf(scheduler, s2), JobStatus::Cancelled);
    // The volume job was queued behind s1 and takes the freed slot, while s2 is skipped because it
    // was cancelled in the same call.
    EXPECT_EQ(statusOf(scheduler, v), JobStatus::Running);
    EXPECT_FALSE(silence2->started);
    volume->release.resolve(0);
}

// A bulk cancel must not start (and then kill) the queued jobs behind the
// running one; records still change in creation order, one notification each.
TEST(JobScheduler, BulkCancelStartsNoQueuedBodyAndKeepsRecordOrder) {
    // The same checks run for cancelJobsByKind on the silence kind and for cancelAll.
    for (const bool byKind : {true, false}) {
        SCOPED_TRACE(byKind ? "cancelJobsByKind" : "cancelAll");
        JobScheduler scheduler;
        std::vector<std::shared_ptr<Gate>> gates;
        QStringList ids;
        for (int i = 0; i < 5; ++i) {
            gates.push_back(std::make_shared<Gate>());
            ids.append(scheduler.enqueueJob(background(gates.back())));
        }
        auto other = std::make_shared<Gate>();
        // The interactive job has the volume kind, so cancelling the silence kind leaves it
        // running while cancelAll cancels it.
        const QString interactive = scheduler.enqueueJob(
            request(job_kinds::kAnalysisVolume, JobQueue::Interactive, gated(other)));
        EXPECT_EQ(scheduler.listActiveJobs().size(), 6);

        QStringList cancelledInOrder;
        // Collects ids as they turn Cancelled, in first-seen order across notifications, to show
        // records change in creation order.
        auto unsubscribe = scheduler.subscribe([&]() {
            for (const QString& id : ids)
                if (statusOf(scheduler, id) == JobStatus::Cancelled &&
                    !cancelledInOrder.contains(id))
                    cancelledInOrder.append(id);
        });
        const qint64 before = scheduler.getVersion();
        const int cancelled = byKind ? scheduler.cancelJobsByKind(job_kinds::kAnalysisSilence)
                                     : scheduler.cancelAll();
        // Five silence jobs by kind, six jobs with cancelAll; the version rises by exactly that
        // count, one change per record.
        EXPECT_EQ(cancelled, byKind ? 5 : 6);
        EXPECT_EQ(scheduler.getVersion() - before, cancelled);
        EXPECT_EQ(cancelledInOrder, ids);
        // Starts at 1 because gate 0 was already running; no queued body was started and then
        // killed.
        for (int i = 1; i < 5; ++i)
            EXPECT_FALSE(gates[i]->started) << i;
        EXPECT_EQ(statusOf(scheduler, interactive),
                  byKind ? JobStatus::Running : JobStatus::Cancelled);
        EXPECT_EQ(scheduler.listActiveJobs().size(), byKind ? 1 : 0);
        unsubscribe();

        // Dispatch resumes after the hold: a new job starts at once.
        auto next = std::make_shared<Gate>();
        // Nothing is held after the bulk cancel, so the new background job starts inside
        // enqueueJob.
        scheduler.enqueueJob(background(next));
        EXPECT_TRUE(next->started);
        next->release.resolve(0);
        other->release.resolve(0);
    }
}

// Analysis uses every core: the background queue runs up to its limit at
// once, in enqueue order, while the other queues keep one job each.
TEST(JobScheduler, TheBackgroundQueueRunsUpToItsLimitInEnqueueOrder) {
    for (const int limit : {1, 2, 3}) {
        SCOPED_TRACE(limit);
        JobScheduler scheduler;
        // With limit n, the first n of the seven background jobs start inside enqueueJob.
        scheduler.setBackgroundConcurrency(limit);
        OrderProbe probe;
        for (int i = 1; i <= 7; ++i) {
            const QString name = QStringLiteral("background %1").arg(i);
            scheduler.enqueueJob(request(job_kinds::kAnalysisSilence, JobQueue::Background,
                                         [&probe, name](JobContext) {
                                             return probedBody(name, &probe);
                                         }));
        }
        auto previews = std::make_shared<Gate>();
        auto laterPreview = std::make_shared<Gate>();
        // Two interactive jobs; only the first starts because the interactive queue keeps one job
        // at a time whatever the background limit is.
        scheduler.enqueueJob(
            request(job_kinds::kPreviewRender, JobQueue::Interactive, gated(previews)));
        scheduler.enqueueJob(
            request(job_kinds::kAnalysisVolume, JobQueue::Interactive, gated(laterPreview)));
        EXPECT_EQ(probe.running, limit);
        EXPECT_FALSE(laterPreview->started);

        ASSERT_TRUE(pumpUntil([&]() { return probe.finished == 7; }));
        // The peak equals the limit exactly, and the start order still matches the enqueue order.
        EXPECT_EQ(probe.mostAtOnce, limit);
        QStringList inOrder;
        for (int i = 1; i <= 7; ++i)
            inOrder.append(QStringLiteral("background %1").arg(i));
        EXPECT_EQ(probe.started, inOrder);
        previews->release.resolve(0);
        laterPreview->release.resolve(0);
        // The second interactive job starts only after the first is released; pumping until it
        // finishes shows it ran.
        ASSERT_TRUE(pumpUntil([&]() { return laterPreview->finished; }));
    }
}

TEST(JobScheduler, ABlockingJobHoldsBackNewBackgroundStartsWhileSeveralRun) {
    JobScheduler scheduler;
    scheduler.setBackgroundConcurrency(2);
    std::vector<std::shared_ptr<Gate>> gates;
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        gates.push_back(std::make_shared<Gate>());
        ids.append(scheduler.enqueueJob(background(gates.back())));
    }
    // With a limit of two, the first two jobs start at once and the third waits.
    EXPECT_TRUE(gates[0]->started && gates[1]->started);
    EXPECT_FALSE(gates[2]->started);

    auto exporting = std::make_shared<Gate>();
    // The export starts beside the two running background jobs.
    scheduler.enqueueJob(request(job_kinds::kExportTracks, JobQueue::Blocking, gated(exporting)));
    EXPECT_TRUE(exporting->started);
    // Finishing and cancelling running jobs frees slots that stay empty.
    gates[0]->release.resolve(1);
    ASSERT_TRUE(pumpUntil([&]() { return statusOf(scheduler, ids[0]) == JobStatus::Succeeded; }));
    // Cancelling the other running job frees a second slot, and it too stays empty while the
    // export runs.
    EXPECT_TRUE(scheduler.cancelJob(ids[1]));
    pumpEvents();
    EXPECT_FALSE(gates[2]->started);
    EXPECT_FALSE(gates[3]->started);

    // When the export ends, the two freed slots take gates 2 and 3 together.
    exporting->release.resolve(2);
    ASSERT_TRUE(pumpUntil([&]() { return gates[2]->started && gates[3]->started; }));
    // Lowering the limit lets the running jobs finish and starts no more.
    scheduler.setBackgroundConcurrency(1);
    auto fifth = std::make_shared<Gate>();
    scheduler.enqueueJob(background(fifth));
    // After gate 2 ends, gate 3 still runs and already fills the new limit of one, so the fifth
    // job waits.
    gates[2]->release.resolve(3);
    pumpEvents();
    EXPECT_FALSE(fifth->started);
    // Once gate 3 ends, no background job runs, so the fifth job starts.
    gates[3]->release.resolve(4);
    ASSERT_TRUE(pumpUntil([&]() { return fifth->started; }));
    fifth->release.resolve(5);
}
