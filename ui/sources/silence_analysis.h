#pragma once

#include "ui/engine/process_types.h"
#include "ui/sources/analysis_pieces.h"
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
    // Only when the volume was asked for: its figures, or why there are none.
    std::optional<VolumeStats> volume;
    std::optional<QString> volumeError;
};

// How a silence analysis may go about it.
struct SilenceAnalysisShape {
    // The file's duration, when known: it places the end window in the same
    // run and lets a long file be analysed in pieces.
    std::optional<double> durationSeconds;
    // How many FFmpeg runs may decode pieces of one long file side by side.
    int pieces = 1;
    double shortestPiece = kShortestPieceSeconds;
    // Measure the volume in the same decode.
    bool volume = false;
    // The file is an MP3: its small frames may be merged (see AnalysisPassPlan).
    bool mp3 = false;
};

// The pauses of the whole file and the silences in windows of
// min(minimum silence, 5 s) at its start and its end, with the volume when
// asked for, from one decode: one FFmpeg run, or one per piece of a long
// file run side by side. The end window needs a known duration; without one,
// or when the file decodes shorter than its header claims, it takes a short
// run of its own. A known MP3 encoding is passed through; otherwise an MP3's
// frames are read meanwhile to tell whether it has a constant bitrate.
QCoro::Task<SilenceDetectionResult> analyzeSilence(FfmpegRunner& runner, QString path,
                                                   DetectionConfig config, ExecutionOptions options,
                                                   std::optional<Mp3EncodingInfo> knownEncoding,
                                                   SilenceAnalysisShape shape = {});

// One volumedetect run.
QCoro::Task<VolumeStats> analyzeVolume(FfmpegRunner& runner, QString path,
                                       ExecutionOptions options);

// What a silence step does besides the pauses.
struct SilenceStepExtras {
    int pieces = 1;
    // Measure the volume in the same decode and store it unless
    // `volumeUnwanted` says the file is gone; `volumeDone` is set once the
    // volume was stored or its failure logged (a run that failed as a whole
    // leaves it unset: the volume is then still to be measured).
    bool volume = false;
    CancellationTest volumeUnwanted;
    std::shared_ptr<bool> volumeDone;
};

// The step of an "analysis.silence" job: stores the intervals, edge silences
// and MP3 encoding unless cancelled; a failure is logged and gives Failed.
// `entry` should be the newest state of the file: a file that decodes clearly
// shorter than its duration takes the decoded length, with one warning.
QCoro::Task<StepOutcome> runSilenceStep(FfmpegRunner& runner, AudioFileEntry entry,
                                        DetectionConfig config, EntryUpdater update,
                                        ExecutionOptions options, CancellationTest isCancelled,
                                        SilenceStepExtras extras = {});

// The step of an "analysis.volume" job: stores mean and max unless cancelled;
// a failure is logged and leaves the entry as it was.
QCoro::Task<void> runVolumeStep(FfmpegRunner& runner, AudioFileEntry entry, EntryUpdater update,
                                ExecutionOptions options, CancellationTest isCancelled);

} // namespace tessaly::ui
