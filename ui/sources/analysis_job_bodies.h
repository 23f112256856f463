#pragma once

#include "ui/engine/job_types.h"
#include "ui/sources/analysis_step.h"
#include "ui/sources/silence_analysis.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>

namespace tessaly::ui {

class AnalysisPipeline;
class AudioLibrary;
class FfmpegRunner;

// The bodies of the three analysis job kinds, as the pipeline runs them.

// Counts a job body from its start to its very end (a cancelled body may
// still wait for its FFmpeg process after the job was recorded as cancelled).
class BodyInFlight {
public:
    explicit BodyInFlight(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    ~BodyInFlight() { --*m_count; }
    BodyInFlight(const BodyInFlight&) = delete;
    BodyInFlight& operator=(const BodyInFlight&) = delete;

private:
    std::shared_ptr<int> m_count;
};

// What a silence job needs besides its file and settings.
struct SilenceJobParts {
    FfmpegRunner* ffmpeg = nullptr;
    EntryUpdater update;
    CancellationTest stale; // the file left the list or the settings moved on
    CancellationTest gone;  // the file left the list
    std::shared_ptr<int> inFlight;
    QPointer<AudioLibrary> library;
    QPointer<AnalysisPipeline> pipeline;
    SilenceStepExtras extras;
};

CancellationTest jobCancelled(const JobContext& context);

// Stream and duration of one file from one probe run.
QCoro::Task<StepOutcome> durationBody(FfmpegRunner* ffmpeg, AudioFileEntry entry,
                                      EntryUpdater update, std::shared_ptr<int> inFlight,
                                      JobContext context);
// The pauses (and the volume, when due) of one file under one config.
QCoro::Task<StepOutcome> silenceBody(AudioFileEntry entry, DetectionConfig config,
                                     SilenceJobParts parts, JobContext context);
// The volume of one file on its own.
QCoro::Task<bool> volumeBody(FfmpegRunner* ffmpeg, AudioFileEntry entry, EntryUpdater update,
                             std::shared_ptr<int> inFlight, JobContext context);

} // namespace tessaly::ui
