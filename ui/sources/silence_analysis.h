#pragma once

#include "ui/engine/process_types.h"
#include "ui/sources/analysis_step.h"
#include "ui/sources/silence_output.h"

#include <QCoroTask>

namespace tessaly::ui {

class FfmpegRunner;

struct SilenceDetectionResult {
    QList<SilenceInterval> intervals; // of the full pass, as FFmpeg reports them
    std::optional<double> leadingSilenceDurationSeconds;
    std::optional<double> trailingSilenceDurationSeconds;
    std::optional<Mp3EncodingInfo> mp3Encoding;
    // How far the full pass decoded: the file's real length when its header
    // claims more (a cut-off or damaged file).
    std::optional<double> decodedSeconds;
};

// Three silencedetect runs: the whole file, then windows of
// min(minimum silence, 5 s) at its start and its end; the end window of a file
// that decodes shorter than its header claims is found from the full pass. A
// known MP3 encoding is passed through; otherwise an MP3's frames are read
// meanwhile to tell whether it has a constant bitrate.
QCoro::Task<SilenceDetectionResult> analyzeSilence(FfmpegRunner& runner, QString path,
                                                   DetectionConfig config, ExecutionOptions options,
                                                   std::optional<Mp3EncodingInfo> knownEncoding);

// One volumedetect run.
QCoro::Task<VolumeStats> analyzeVolume(FfmpegRunner& runner, QString path,
                                       ExecutionOptions options);

// The step of an "analysis.silence" job: stores the intervals, edge silences
// and MP3 encoding unless cancelled; a failure is logged and gives Failed.
// `entry` should be the newest state of the file: a file that decodes clearly
// shorter than its duration takes the decoded length, with one warning.
QCoro::Task<StepOutcome> runSilenceStep(FfmpegRunner& runner, AudioFileEntry entry,
                                        DetectionConfig config, EntryUpdater update,
                                        ExecutionOptions options, CancellationTest isCancelled);

// The step of an "analysis.volume" job: stores mean and max unless cancelled;
// a failure is logged and leaves the entry as it was.
QCoro::Task<void> runVolumeStep(FfmpegRunner& runner, AudioFileEntry entry, EntryUpdater update,
                                ExecutionOptions options, CancellationTest isCancelled);

} // namespace tessaly::ui
