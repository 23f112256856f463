#pragma once

#include "ui/sources/silence_output.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {

// One FFmpeg run over a file, or over a piece of it, that gathers from a
// single decode what used to take several runs: the pauses under the
// detection settings, and on request the volume, the silence touching the
// file's start and the silence touching its end. The edge silences are
// measured on side branches of the filter graph whose times are moved far
// below zero, so their lines cannot be mistaken for the pauses of the file.
struct AnalysisPassPlan {
    QString path;
    DetectionConfig config;
    // The piece: decoding starts `from` seconds into the file and runs for
    // `length` seconds (to the end when none). Times of the output are
    // relative to `from`.
    double from = 0;
    std::optional<double> length;
    bool volume = false;
    // The part of the piece whose volume counts (relative), none = all of it.
    std::optional<double> volumeFrom;
    std::optional<double> volumeTo;
    // The silence at the file's start (only for a piece that starts at 0).
    bool leading = false;
    // The silence at the file's end, looked for from this second of the
    // piece on (a little before the end, so that the window is whole).
    std::optional<double> trailingFrom;
    // Merge the decoder's frames into larger ones before the filters: for
    // streams of small frames without gaps in their times (MP3).
    bool mergeFrames = false;
};

struct AnalysisPassOutput {
    QList<SilenceInterval> intervals; // the pauses, relative to the piece
    std::optional<ProgressTime> processedEnd;
    QList<SilenceInterval> leadingIntervals;  // of the start window, from 0
    QList<SilenceInterval> trailingIntervals; // relative to `trailingFrom`
    std::optional<VolumeStats> volume;
    qint64 volumeSamples = 0;
    std::optional<QString> volumeError; // volume asked for but not found
};

QStringList analysisPassArguments(const AnalysisPassPlan& plan);
// A piece of a pass's output without the edge windows' silence lines, for
// the job log: they are the pass's own bookkeeping, with times moved far
// below zero, and a file's windows print thousands of them.
QString withoutEdgeWindowLines(const QString& piece);
AnalysisPassOutput parseAnalysisPass(const QString& text, const AnalysisPassPlan& plan);

// The edge silences of a whole-file pass, measured as the separate edge runs
// do: the start window is min(minimum silence, 5 s) from 0, the end window as
// long, ending where the decode ended.
std::optional<double> leadingSilenceOfPass(const AnalysisPassOutput& output,
                                           const DetectionConfig& config);
// `trailingFrom` is the plan's; none when the pass could not see the whole
// end window (the file decodes shorter than expected).
std::optional<std::optional<double>> trailingSilenceOfPass(const AnalysisPassOutput& output,
                                                           const DetectionConfig& config,
                                                           double trailingFrom);

// The edge window: min(minimum silence, 5 s).
double edgeWindowSeconds(const DetectionConfig& config);

} // namespace tessaly::ui
