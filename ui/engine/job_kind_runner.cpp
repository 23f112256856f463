/*
 * Connects each job kind to the scheduler. start wraps a body in a shared function and a
 * RunRequest carrying the kind's queue and replace policy. When the scheduler runs the request,
 * runWithFullContext fills in the definition, the log writer and the execution options before
 * calling the body. JobRunners builds one runner per kind from the job definitions.
 */
#include "ui/engine/job_kind_runner.h"

namespace tessaly::ui {

namespace {

// Builds the full context (log writer wired into `execution`) and calls the
// body; a plain function so that nothing lives in lambda captures.
QCoro::Task<std::any>
runWithFullContext(std::shared_ptr<std::function<QCoro::Task<std::any>(JobContext)>> body,
                   JobDefinition definition, JobContext context) {
    context.definition = definition;
    context.log = makeJobLogWriter(definition.queue, definition.kind, context.jobId);
    // Both output streams of any process started through `execution` go to the job's log, and the
    // job's signal becomes the process's signal.
    context.execution.signal = context.signal;
    context.execution.onStdout = context.log;
    context.execution.onStderr = context.log;
    context.execution.yieldsToWindow = definition.queue == JobQueue::Background;
    QCoro::Task<std::any> task = (*body)(std::move(context));
    std::any value = co_await task;
    co_return value;
}

} // namespace

JobKindRunner::JobKindRunner(JobScheduler& scheduler, JobDefinition definition)
    : m_scheduler(scheduler), m_definition(std::move(definition)) {}

QString JobKindRunner::start(std::function<QCoro::Task<std::any>(JobContext)> body) {
    // Every copy of request.body refers to this one body, and runWithFullContext keeps it alive as
    // a frame parameter until the body finishes.
    auto shared =
        std::make_shared<std::function<QCoro::Task<std::any>(JobContext)>>(std::move(body));
    RunRequest request;
    request.kind = m_definition.kind;
    request.queue = m_definition.queue;
    request.replacePolicy = m_definition.replacePolicy;
    request.body = [shared, definition = m_definition](JobContext context) {
        return runWithFullContext(shared, definition, std::move(context));
    };
    return m_scheduler.enqueueJob(std::move(request));
}

int JobKindRunner::cancelAll() {
    return m_scheduler.cancelJobsByKind(m_definition.kind);
}

namespace {
JobDefinition definitionOf(const QString& kind) {
    // value() throws std::bad_optional_access when a kind has no definition, so JobRunners cannot
    // then be constructed.
    return findJobDefinition(kind).value();
}
} // namespace

JobRunners::JobRunners(JobScheduler& scheduler)
    : analysisDuration(scheduler, definitionOf(job_kinds::kAnalysisDuration)),
      analysisVolume(scheduler, definitionOf(job_kinds::kAnalysisVolume)),
      analysisSilence(scheduler, definitionOf(job_kinds::kAnalysisSilence)),
      previewRender(scheduler, definitionOf(job_kinds::kPreviewRender)),
      exportTracks(scheduler, definitionOf(job_kinds::kExportTracks)) {}

JobRunners& JobRunners::shared() {
    // Created on the first call on the shared scheduler and never deleted.
    static JobRunners* runners = new JobRunners(JobScheduler::shared());
    return *runners;
}

} // namespace tessaly::ui
