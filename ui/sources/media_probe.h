#pragma once

#include "ui/engine/process_types.h"
#include "ui/sources/analysis_step.h"
#include "ui/sources/mp3_probe_facts.h"
#include "ui/sources/mp3_scan_task.h"
#include "ui/sources/stream_info.h"

#include <QCoroTask>

namespace tessaly::ui {

class FfmpegRunner;

// FFmpeg's argument list of both probes: the input only, no output.
QStringList probeArguments(const QString& path);

// Both probes run FFmpeg without an output, which ends with a non-zero code;
// the output is parsed whatever the code, and only when parsing fails does a
// non-zero code turn the failure into the runner's exit message.
QCoro::Task<double> probeDuration(FfmpegRunner& runner, QString path, ExecutionOptions options);
QCoro::Task<StreamInfo> probeStream(FfmpegRunner& runner, QString path, ExecutionOptions options);

// The exact duration of an MP3 whose frame count FFmpeg cannot know (no
// Xing/Info/VBRI header, or files joined end to end): counted from the
// frames. None when FFmpeg's figure can be trusted, the path is no MP3 or
// the file cannot be read. Reads the file on a worker thread.
QCoro::Task<std::optional<double>> countedMp3Duration(QString path);

// The run both probes parse; a job may run it once and hand it to both steps.
QCoro::Task<ProcessResult> runProbe(FfmpegRunner& runner, QString path, ExecutionOptions options);

// What a duration job may know before its steps run: FFmpeg's probe
// output, or for a plain MP3 the facts its frames give in its place; and an
// MP3's frame walk, which the duration step then does not repeat.
struct ProbeFindings {
    std::optional<ProcessResult> probed;
    std::optional<Mp3ProbeFacts> facts;
    std::optional<Mp3ScanOutcome> scanned;
};

// The two steps of an "analysis.duration" job, stream step first. Each
// takes the facts or parses the probe output of `findings`, else runs the
// probe itself. The stream step also reads the file's chapter marks from
// the same output.
// The stream step never fails: a failure is logged and leaves the fields none.
QCoro::Task<void> runStreamStep(FfmpegRunner& runner, AudioFileEntry entry, EntryUpdater update,
                                ExecutionOptions options, CancellationTest isCancelled,
                                ProbeFindings findings = {});
QCoro::Task<StepOutcome> runDurationStep(FfmpegRunner& runner, AudioFileEntry entry,
                                         EntryUpdater update, ExecutionOptions options,
                                         CancellationTest isCancelled, ProbeFindings findings = {});

} // namespace tessaly::ui
