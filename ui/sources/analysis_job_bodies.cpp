#include "ui/sources/analysis_job_bodies.h"

#include "ui/engine/cancellation.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_formats.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/media_probe.h"

#include <QCoroTimer>
#include <chrono>

namespace tessaly::ui {

CancellationTest jobCancelled(const JobContext& context) {
    return [signal = context.signal] { return signal && signal->isSet(); };
}

QCoro::Task<StepOutcome> durationBody(FfmpegRunner* ffmpeg, AudioFileEntry entry,
                                      EntryUpdater update, std::shared_ptr<int> inFlight,
                                      JobContext context) {
    const BodyInFlight guard(inFlight);
    const CancellationTest cancelled = jobCancelled(context);
    ProbeFindings findings;
    // An MP3's frames are walked anyway (exact duration, bitrate mode); for
    // a plain one they tell all the probe would, and FFmpeg need not start.
    if (audioFormatOfPath(entry.path) == QStringLiteral("mp3")) {
        auto scanning = scanMp3InBackground(entry.path, context.execution.signal);
        findings.scanned = co_await scanning;
        if (findings.scanned->scan)
            findings.facts = mp3ProbeFacts(*findings.scanned->scan);
    }
    // Otherwise one probe run serves both steps; a run that cannot even
    // start leaves each step to probe and report on its own.
    if (!findings.facts && !cancelled()) {
        try {
            auto probing = runProbe(*ffmpeg, entry.path, context.execution);
            findings.probed = co_await probing;
        } catch (const std::exception&) {
        }
    }
    if (!cancelled()) {
        auto stream = runStreamStep(*ffmpeg, entry, update, context.execution, cancelled, findings);
        co_await stream;
    }
    auto duration =
        runDurationStep(*ffmpeg, entry, update, context.execution, cancelled, std::move(findings));
    const StepOutcome outcome = co_await duration;
    recordAnalysisOutcome(update, entry.id, kDurationFailure, outcome);
    co_return outcome;
}

QCoro::Task<StepOutcome> silenceBody(AudioFileEntry entry, DetectionConfig config,
                                     SilenceJobParts parts, JobContext context) {
    const BodyInFlight guard(parts.inFlight);
    const CancellationTest jobCancel = jobCancelled(context);
    // With several jobs at once the file's duration job may still run: its
    // duration places the end window in the same decode and splits a long
    // file into pieces, so it is worth the short wait.
    // The wait is bounded all the same: without a duration the analysis
    // only takes a run more.
    constexpr auto kPoll = std::chrono::milliseconds(50);
    constexpr int kMostPolls = 1200;
    for (int poll = 0; poll < kMostPolls && parts.pipeline &&
                       parts.pipeline->isDurationPending(entry.id) && !jobCancel();
         ++poll)
        co_await QCoro::sleepFor(kPoll);
    // The duration job ran since this job was queued: its duration and MP3
    // encoding are wanted here (no second frame walk, the truncation check).
    if (parts.library) {
        if (const std::optional<AudioFileEntry> latest = parts.library->audioFile(entry.id))
            entry = *latest;
    }
    if (parts.pipeline)
        parts.extras.pieces = parts.pipeline->analysisPiecesFor(entry.id, entry.duration);
    const CancellationTest stale = parts.stale;
    const CancellationTest cancelled = [jobCancel, stale] { return jobCancel() || stale(); };
    const CancellationTest gone = parts.gone;
    parts.extras.volumeUnwanted = [jobCancel, gone] { return jobCancel() || gone(); };
    auto step = runSilenceStep(*parts.ffmpeg, entry, config, parts.update, context.execution,
                               cancelled, parts.extras);
    co_return co_await step;
}

QCoro::Task<bool> volumeBody(FfmpegRunner* ffmpeg, AudioFileEntry entry, EntryUpdater update,
                             std::shared_ptr<int> inFlight, JobContext context) {
    const BodyInFlight guard(inFlight);
    auto step = runVolumeStep(*ffmpeg, entry, update, context.execution, jobCancelled(context));
    co_await step;
    co_return true;
}

} // namespace tessaly::ui
