#pragma once

#include "ui/engine/job_log_writer.h"
#include "ui/engine/job_scheduler.h"

#include <type_traits>

namespace tessaly::ui {

namespace detail {
template <typename T> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>> { using type = T; };
} // namespace detail

// The handle through which callers use the scheduler for one job kind: it
// enqueues jobs with the kind's queue and replace policy, hands the body the
// full JobContext (with the job's log writer wired into `execution`) and
// waits for the outcome.
class JobKindRunner {
public:
    JobKindRunner(JobScheduler& scheduler, JobDefinition definition);

    const JobDefinition& definition() const { return m_definition; }

    // Enqueues without waiting; returns the job id.
    QString start(std::function<QCoro::Task<std::any>(JobContext)> body);

    // Runs `body` (any callable JobContext -> QCoro::Task<T>) as a job and
    // returns its value or failure, JobCancelledError included.
    template <typename F>
    auto run(F body)
        -> QCoro::Task<typename detail::TaskValue<std::invoke_result_t<F&, JobContext>>::type> {
        using T = typename detail::TaskValue<std::invoke_result_t<F&, JobContext>>::type;
        auto typed = std::make_shared<F>(std::move(body));
        const QString jobId =
            start([typed](JobContext context) { return erase<T, F>(typed, std::move(context)); });
        QCoro::Task<std::any> waiting = m_scheduler.waitForJob(jobId);
        std::any value = co_await waiting;
        if constexpr (std::is_same_v<T, std::any>)
            co_return value;
        else if constexpr (!std::is_void_v<T>)
            co_return std::any_cast<T>(std::move(value));
    }

    int cancelAll();

private:
    // A plain function, not a capturing coroutine lambda: the body stays
    // alive in the frame's parameters for the whole run.
    template <typename T, typename F>
    static QCoro::Task<std::any> erase(std::shared_ptr<F> body, JobContext context) {
        QCoro::Task<T> task = (*body)(std::move(context));
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return std::any{};
        } else if constexpr (std::is_same_v<T, std::any>) {
            std::any value = co_await task;
            co_return value;
        } else {
            T value = co_await task;
            co_return std::any(std::move(value));
        }
    }

    JobScheduler& m_scheduler;
    JobDefinition m_definition;
};

// One runner per job kind, all on one scheduler.
struct JobRunners {
    explicit JobRunners(JobScheduler& scheduler);

    JobKindRunner analysisDuration;
    JobKindRunner analysisVolume;
    JobKindRunner analysisSilence;
    JobKindRunner previewRender;
    JobKindRunner exportTracks;

    // The runners of the process-wide scheduler.
    static JobRunners& shared();
};

} // namespace tessaly::ui
