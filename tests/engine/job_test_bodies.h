/*
 * Scheduler test bodies that the test holds open by hand. A Gate holds a Deferred the test
 * settles. gatedBody runs as a job body: it marks the gate started, awaits that Deferred and marks
 * it finished. gated and background wrap the body into a JobBody and a RunRequest. When
 * endOnCancel is set, the body adds a listener to the context's signal that rejects the Deferred
 * with a Failure, so the await ends without the test's help.
 */
#pragma once

#include "core/failure.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_scheduler.h"

#include <QCoroTask>
#include <any>
#include <memory>

namespace tessaly::test {

using namespace tessaly::ui;

// A job body the test releases by hand. By default a cancelled body ends at
// once with a failure, as a killed FFmpeg run would.
struct Gate {
    Deferred<std::any> release;
    bool started = false;
    bool finished = false;
    bool endOnCancel = true;
};

inline QCoro::Task<std::any> gatedBody(std::shared_ptr<Gate> gate, JobContext context) {
    gate->started = true;
    if (gate->endOnCancel) {
        // The listener keeps its own Deferred taken from the gate, because it may run after this
        // statement has passed.
        auto release = gate->release;
        context.signal->addListener([release]() mutable {
            release.reject(std::make_exception_ptr(Failure(QStringLiteral("killed"))));
        });
    }
    Deferred<std::any> release = gate->release;
    // The coroutine waits here until the test resolves the Deferred or the listener rejects it.
    // finished is set only when the await returns a value.
    std::any value = co_await release;
    gate->finished = true;
    co_return value;
}

inline JobBody gated(const std::shared_ptr<Gate>& gate) {
    return [gate](JobContext context) { return gatedBody(gate, std::move(context)); };
}

inline RunRequest request(const QString& kind, JobQueue queue, JobBody body,
                          ReplacePolicy policy = ReplacePolicy::None) {
    return RunRequest{kind, queue, policy, std::move(body)};
}

inline RunRequest background(const std::shared_ptr<Gate>& gate,
                             const QString& kind = job_kinds::kAnalysisSilence) {
    return request(kind, JobQueue::Background, gated(gate));
}

inline JobStatus statusOf(const JobScheduler& scheduler, const QString& id) {
    // value() assumes getJob still knows the id; the caller must only ask about jobs the scheduler
    // holds.
    return scheduler.getJob(id).value().status;
}

} // namespace tessaly::test
