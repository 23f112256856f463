#include "ui/sources/analysis_pieces.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace tessaly::ui {

namespace {

// Decoding starts this long before a piece, so that the decoder has settled
// and a pause running into the piece shows as begun before it.
constexpr double kLeadInSeconds = 2;
// Two reports of one time differ by at most this (rounding of the output).
constexpr double kSameTimeSeconds = 0.02;

} // namespace

double asFfmpegPrintsIt(double seconds) {
    return QString::number(seconds, 'g', 6).toDouble();
}

QList<AnalysisPiece> planAnalysisPieces(double durationSeconds, int count,
                                        const DetectionConfig& config, double shortestPiece) {
    const int fitting = shortestPiece > 0 ? int(durationSeconds / shortestPiece) : count;
    const int pieces = std::max(1, std::min(count, fitting));
    if (pieces == 1 || !(durationSeconds > 0))
        return {AnalysisPiece{0, durationSeconds, 0, std::nullopt}};
    // Whole seconds keep the printed times of the pieces comparable.
    const double length = std::ceil(durationSeconds / pieces);
    const double runOut = std::ceil(config.silenceMinDurationSeconds) + 1;
    QList<AnalysisPiece> result;
    for (int i = 0; i < pieces; ++i) {
        AnalysisPiece piece;
        piece.start = i * length;
        const bool last = i == pieces - 1;
        piece.end = last ? durationSeconds : (i + 1) * length;
        piece.decodeFrom = std::max(0.0, piece.start - kLeadInSeconds);
        if (!last)
            piece.decodeLength = piece.end + runOut - piece.decodeFrom;
        result << piece;
    }
    return result;
}

QList<SilenceInterval> joinPieceIntervals(const QList<AnalysisPiece>& pieces,
                                          const QList<PieceIntervals>& reports) {
    struct Joined {
        SilenceInterval interval;
        bool open = false; // cut off by its piece's end: the next piece has the rest
    };
    QList<Joined> joined;
    const auto extend = [](Joined& known, double end, bool open) {
        known.interval.end = end;
        known.interval.duration = asFfmpegPrintsIt(end - known.interval.start);
        known.open = open;
    };
    for (qsizetype p = 0; p < pieces.size() && p < reports.size(); ++p) {
        const AnalysisPiece& piece = pieces[p];
        const bool last = p == pieces.size() - 1;
        for (const SilenceInterval& relative : reports[p].intervals) {
            SilenceInterval interval;
            interval.start = asFfmpegPrintsIt(piece.decodeFrom + relative.start);
            interval.end = asFfmpegPrintsIt(piece.decodeFrom + relative.end);
            interval.duration = relative.duration;
            const bool open = !last && relative.end >= reports[p].processedEnd - kSameTimeSeconds;
            // A pause that began before this piece belongs to the piece
            // before, which decodes past this piece's start: only the rest
            // of one it saw cut off by its end is taken from here.
            if (p > 0 && interval.start < piece.start - kSameTimeSeconds) {
                for (auto known = joined.rbegin(); known != joined.rend(); ++known) {
                    if (known->open && interval.start <= known->interval.end + kSameTimeSeconds &&
                        interval.end > known->interval.end) {
                        extend(*known, interval.end, open);
                        break;
                    }
                }
                continue;
            }
            // The piece before saw this pause too, in its run-out.
            auto seen = std::find_if(joined.rbegin(), joined.rend(), [&](const Joined& known) {
                return std::abs(interval.start - known.interval.start) <= kSameTimeSeconds;
            });
            if (seen != joined.rend()) {
                if (seen->open && interval.end > seen->interval.end)
                    extend(*seen, interval.end, open);
                continue;
            }
            joined << Joined{interval, open};
        }
    }
    std::stable_sort(joined.begin(), joined.end(), [](const Joined& a, const Joined& b) {
        return a.interval.start < b.interval.start;
    });
    QList<SilenceInterval> intervals;
    for (const Joined& entry : joined)
        intervals << entry.interval;
    return intervals;
}

VolumeStats combinePieceVolumes(const QList<VolumeStats>& volumes, const QList<qint64>& samples) {
    double power = 0;
    double weight = 0;
    VolumeStats combined;
    combined.max = -INFINITY;
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const double count = i < samples.size() && samples[i] > 0 ? double(samples[i]) : 1.0;
        power += count * std::pow(10.0, volumes[i].mean / 10);
        weight += count;
        combined.max = std::max(combined.max, volumes[i].max);
    }
    // volumedetect prints one decimal.
    combined.mean = weight > 0 ? std::round(10 * 10 * std::log10(power / weight)) / 10 : 0;
    return combined;
}

} // namespace tessaly::ui
