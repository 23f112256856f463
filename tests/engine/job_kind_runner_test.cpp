/*
 * Tests the read-only job views over a JobScheduler, the table of job definitions, the per-kind
 * runners that turn a coroutine body into a scheduled job, and CancellationSignal. Unreleased Gate
 * objects keep bodies open, so each job stays queued or running until the test releases or cancels
 * it. runTask drives a returned task and yields the body's result or rethrows its error. The
 * checks are synchronous where the scheduler starts or cancels jobs inside the call itself.
 */
#include "tests/engine/engine_test_support.h"
#include "tests/engine/job_test_bodies.h"
#include "tests/support/run_task.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/job_views.h"

#include <QCoroTimer>
#include <chrono>

using namespace tessaly;
using namespace tessaly::ui;
using namespace tessaly::test;

TEST(JobViews, ActiveJobsAreSplitByQueueAndTheBlockingJobIsFound) {
    JobScheduler scheduler;
    // One gate per job and none is ever released, so all five jobs stay active until the cancels
    // at the end.
    auto gates = QList<std::shared_ptr<Gate>>();
    for (int i = 0; i < 5; ++i)
        gates.append(std::make_shared<Gate>());
    EXPECT_FALSE(hasActiveJob(scheduler));

    scheduler.enqueueJob(background(gates[0], job_kinds::kAnalysisVolume));
    EXPECT_TRUE(hasActiveJob(scheduler));
    EXPECT_FALSE(hasActiveRequiredAnalysis(scheduler)); // volume is not required
    scheduler.enqueueJob(background(gates[1], job_kinds::kAnalysisDuration));
    // Duration counts as required analysis even while it is still queued behind the running volume
    // job on the background queue.
    EXPECT_TRUE(hasActiveRequiredAnalysis(scheduler));
    const QString blocked = scheduler.enqueueJob(
        request(job_kinds::kExportTracks, JobQueue::Blocking, gated(gates[2])));
    // Without replacement, a second blocking job waits behind the first.
    const QString waiting = scheduler.enqueueJob(
        request(QStringLiteral("custom.blocking"), JobQueue::Blocking, gated(gates[3])));
    scheduler.enqueueJob(
        request(job_kinds::kPreviewRender, JobQueue::Interactive, gated(gates[4])));

    // Expected split: one interactive preview, two background analyses (volume running, duration
    // queued) and two blocking jobs, so total() is 1 + 2 + 2 = 5.
    const ActiveJobsByQueue split = activeJobsByQueue(scheduler);
    EXPECT_EQ(split.interactive.size(), 1);
    ASSERT_EQ(split.background.size(), 2);
    EXPECT_EQ(split.background[0].kind, job_kinds::kAnalysisVolume);
    EXPECT_EQ(split.background[1].status, JobStatus::Queued);
    EXPECT_EQ(split.blocking.size(), 2);
    EXPECT_EQ(split.total(), 5);
    // The running export is the blocking job found, not the one waiting behind it.
    EXPECT_EQ(activeBlockingJob(scheduler)->id, blocked);

    // Cancelling the running blocking job starts the waiting one inside the same call, so the next
    // lookup already sees it Running without pumping events.
    scheduler.cancelJob(blocked);
    EXPECT_EQ(activeBlockingJob(scheduler)->id, waiting);
    EXPECT_EQ(activeBlockingJob(scheduler)->status, JobStatus::Running);
    scheduler.cancelAll();
    EXPECT_FALSE(hasActiveJob(scheduler));
}

// Pins the blocking-UI text keys for export and the full definition table.
TEST(JobViews, DefinitionsHoldTheFiveKinds) {
    const auto exportUi = blockingUiForKind(job_kinds::kExportTracks);
    ASSERT_TRUE(exportUi.has_value());
    EXPECT_EQ(exportUi->titleKey, "blocking.exportingTracksTitle");
    EXPECT_EQ(exportUi->descriptionKey, "blocking.exportingTracksDescription");
    EXPECT_EQ(exportUi->progressKind, "track_export");
    // Only blocking kinds carry blocking UI: the interactive preview kind and an unknown kind both
    // give an empty optional.
    EXPECT_FALSE(blockingUiForKind(job_kinds::kPreviewRender).has_value());
    EXPECT_FALSE(blockingUiForKind(QStringLiteral("no.such.kind")).has_value());

    // Each row is kind, queue name and replace-policy name, in the order jobDefinitions returns
    // them, so the expected list fixes that order as well as the contents.
    QStringList rows;
    for (const JobDefinition& d : jobDefinitions())
        rows.append(QStringLiteral("%1 %2 %3")
                        .arg(d.kind, jobQueueName(d.queue), replacePolicyName(d.replacePolicy)));
    EXPECT_EQ(
        rows,
        QStringList({"analysis.duration background none", "analysis.volume background none",
                     "analysis.silence background none", "preview.render interactive replace_kind",
                     "export.tracks blocking replace_kind"}));
}

TEST(JobKindRunner, TheBodyGetsTheFullContextAndItsOutputIsLoggedWithTheJobTag) {
    JobScheduler scheduler;
    JobRunners runners(scheduler);
    tessaly::test::LogCollector log;

    // The body checks that its context carries the silence definition, that its execution shares
    // the job's cancellation signal, and that no cancel has happened yet.
    QCoro::Task<QString> task =
        runners.analysisSilence.run([](JobContext context) -> QCoro::Task<QString> {
            EXPECT_EQ(context.definition->kind, job_kinds::kAnalysisSilence);
            EXPECT_EQ(context.execution.signal, context.signal);
            EXPECT_FALSE(context.isCancelled());
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            // The expected log shows the stderr piece split at the CRLF, the empty line dropped
            // and trailing spaces trimmed, and each line tagged with queue, kind and job id.
            context.execution.onStderr(QStringLiteral("size=1\r\n\nline two   "));
            context.execution.onStdout(QStringLiteral("out\n"));
            co_return context.jobId;
        });
    // The first job of a fresh scheduler gets id job-1, which the body returns as its value.
    EXPECT_EQ(runTask(std::move(task)), "job-1");

    QStringList infos;
    for (const auto& [level, text] : log.lines())
        if (level == LogLevel::Info)
            infos.append(text);
    EXPECT_EQ(infos, QStringList({"[job:background] [analysis.silence] [job-1] size=1",
                                  "[job:background] [analysis.silence] [job-1] line two",
                                  "[job:background] [analysis.silence] [job-1] out"}));

    // A body without a value works the same way.
    bool ran = false;
    // A void body runs as the second job, job-2, and its record ends as Succeeded.
    QCoro::Task<void> plain = runners.analysisVolume.run([&ran](JobContext) -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    runTask(std::move(plain));
    EXPECT_TRUE(ran);
    EXPECT_EQ(scheduler.getJob("job-2")->status, JobStatus::Succeeded);

    // cancelAll cancels the kind's jobs; the caller sees JobCancelledError.
    auto gate = std::make_shared<Gate>();
    // The unreleased gate keeps this body running, so the runner's cancelAll finds exactly one job
    // of its kind.
    QCoro::Task<std::any> cancelled = runners.analysisSilence.run(
        [gate](JobContext context) { return gatedBody(gate, std::move(context)); });
    EXPECT_EQ(runners.analysisSilence.cancelAll(), 1);
    EXPECT_THROW(runTask(std::move(cancelled)), JobCancelledError);
}

// set is idempotent, fires each current listener once, skips removed listeners and does not call
// listeners added after it.
TEST(CancellationSignal, CallsEachListenerOnceAndFailsWithTheJobId) {
    CancellationSignal signal(QStringLiteral("job-4"));
    QStringList calls;
    signal.addListener([&]() { calls.append("kill"); });
    // addListener returns a handle, and removeListener with that handle keeps the listener from
    // ever being called.
    const int removed = signal.addListener([&]() { calls.append("removed"); });
    signal.removeListener(removed);
    EXPECT_NO_THROW(signal.throwIfCancelled());

    signal.set();
    // A second set calls no listener again; calls still holds a single "kill".
    signal.set();
    // A listener added after set is not called, so "late" never shows up in calls.
    signal.addListener([&]() { calls.append("late"); });
    EXPECT_TRUE(signal.isSet());
    EXPECT_EQ(calls, QStringList{"kill"});
    try {
        signal.throwIfCancelled();
        ADD_FAILURE() << "no cancellation";
    } catch (const JobCancelledError& error) {
        EXPECT_EQ(error.jobId(), "job-4");
        EXPECT_EQ(error.message(), "Job job-4 was cancelled.");
    }
}
