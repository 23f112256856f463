#pragma once

#include "ui/engine/cancellation.h"
#include "ui/engine/process_types.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <any>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tessaly::ui {

// The three queues, in the order used wherever all three are listed.
enum class JobQueue { Interactive, Background, Blocking };
inline constexpr std::array<JobQueue, 3> kJobQueues = {JobQueue::Interactive, JobQueue::Background,
                                                       JobQueue::Blocking};
QString jobQueueName(JobQueue queue); // "interactive", "background", "blocking"

enum class ReplacePolicy { None, ReplaceKind };
QString replacePolicyName(ReplacePolicy policy); // "none", "replace_kind"

enum class JobStatus { Queued, Running, Succeeded, Failed, Cancelled };
QString jobStatusName(JobStatus status); // "queued", "running", ...
inline bool isActiveStatus(JobStatus status) {
    return status == JobStatus::Queued || status == JobStatus::Running;
}

// Texts and progress style of the blocking overlay.
struct BlockingUi {
    QString titleKey;
    QString descriptionKey;
    QString progressKind;
};

// The static description of one job kind.
struct JobDefinition {
    QString kind;
    JobQueue queue = JobQueue::Background;
    ReplacePolicy replacePolicy = ReplacePolicy::None;
    std::optional<BlockingUi> blockingUi;
};

namespace job_kinds {
inline const QString kAnalysisDuration = QStringLiteral("analysis.duration");
inline const QString kAnalysisVolume = QStringLiteral("analysis.volume");
inline const QString kAnalysisSilence = QStringLiteral("analysis.silence");
inline const QString kPreviewRender = QStringLiteral("preview.render");
inline const QString kExportTracks = QStringLiteral("export.tracks");
} // namespace job_kinds

// The complete set of job kinds, in table order.
const QList<JobDefinition>& jobDefinitions();
std::optional<JobDefinition> findJobDefinition(const QString& kind);
// The blocking overlay texts of a kind; none for an unknown kind or one without.
std::optional<BlockingUi> blockingUiForKind(const QString& kind);
// "analysis.duration" and "analysis.silence": while one of them is active the
// window treats analysis as running.
bool isRequiredAnalysisKind(const QString& kind);

using Millis = qint64; // milliseconds since the Unix epoch

// One record per job ever enqueued, always handed out as a copy.
struct JobRecord {
    QString id; // "job-1", "job-2", ...
    QString kind;
    JobQueue queue = JobQueue::Background;
    JobStatus status = JobStatus::Queued;
    Millis createdAt = 0;
    std::optional<Millis> startedAt;
    std::optional<Millis> finishedAt;
    std::optional<std::any> result; // only for "succeeded"
    std::optional<QString> error;   // only for "failed"

    bool isActive() const { return isActiveStatus(status); }
};

// What a job body receives. `definition`, `execution` and `log` are set when
// the job was started through a JobKindRunner.
struct JobContext {
    QString jobId;
    std::shared_ptr<CancellationSignal> signal;
    std::optional<JobDefinition> definition;
    ExecutionOptions execution;
    TextHandler log;

    bool isCancelled() const { return signal && signal->isSet(); }
};

// A job body: returns its value asynchronously (or throws at once).
using JobBody = std::function<QCoro::Task<std::any>(JobContext)>;

struct RunRequest {
    QString kind;
    JobQueue queue = JobQueue::Background;
    ReplacePolicy replacePolicy = ReplacePolicy::None;
    JobBody body;
};

} // namespace tessaly::ui
