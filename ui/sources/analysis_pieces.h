#pragma once

#include "ui/sources/silence_output.h"

#include <QList>
#include <optional>

namespace tessaly::ui {

// A long file is analysed in pieces side by side, each decoded by its own
// FFmpeg. A piece owns the timeline from `start` to `end`; it is decoded
// from a little before its start (so that a pause already running there is
// seen as such) to past its end by more than the longest minimum silence
// (so that a pause starting just before its end is still found).
struct AnalysisPiece {
    double start = 0;
    double end = 0;
    double decodeFrom = 0;
    std::optional<double> decodeLength; // none for the last piece: to the end
};

// Files shorter than this are analysed in one run.
inline constexpr double kShortestPieceSeconds = 600;

// At most `count` pieces of at least `shortestPiece` seconds each over a file
// of `durationSeconds`; one piece (the whole file) when it is too short.
QList<AnalysisPiece> planAnalysisPieces(double durationSeconds, int count,
                                        const DetectionConfig& config,
                                        double shortestPiece = kShortestPieceSeconds);

// What one piece's run reported, its times relative to the piece's decodeFrom.
struct PieceIntervals {
    QList<SilenceInterval> intervals;
    double processedEnd = 0;
};

// The pauses of the whole file from its pieces: each found once, a pause
// that runs over a piece's end joined into one, times as a whole-file run
// prints them (six significant digits).
QList<SilenceInterval> joinPieceIntervals(const QList<AnalysisPiece>& pieces,
                                          const QList<PieceIntervals>& reports);

// The volume of the whole file from its pieces: the mean weighted by the
// sample counts (on the power scale), the largest maximum.
VolumeStats combinePieceVolumes(const QList<VolumeStats>& volumes, const QList<qint64>& samples);

// A time as FFmpeg prints it: six significant digits.
double asFfmpegPrintsIt(double seconds);

} // namespace tessaly::ui
