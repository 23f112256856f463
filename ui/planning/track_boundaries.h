#pragma once

#include <QList>
#include <optional>

namespace tessaly::ui {

// A pause that may carry a track boundary.
struct BoundaryCandidate {
    double start = 0;
    double end = 0;
    double duration = 0;
    bool operator==(const BoundaryCandidate&) const = default;
};

struct TrackRange {
    double start = 0;
    double end = 0;
    bool startsAtForcedCut = false; // the cut before it was asked for, not chosen
    bool operator==(const TrackRange&) const = default;
};

inline constexpr double silenceEndOffsetSeconds = 0.2;
inline constexpr double minimumTailCapSeconds = 60.0;

struct BoundaryOptions {
    double minimumTrackLength = 0; // the target length
    double totalDurationSeconds = 0;
    double silenceEndOffsetSeconds = tessaly::ui::silenceEndOffsetSeconds;
    std::optional<double> minimumTailSeconds; // default min(60, minimumTrackLength)
};

// The cut inside a pause: the offset before its end, never before its start.
double cutPosition(const BoundaryCandidate& candidate,
                   double offset = tessaly::ui::silenceEndOffsetSeconds);

// Ranges covering 0..total without gaps. Fails with the catalogue texts of
// trackErrors.minimumTrackLength / trackErrors.silenceEndOffset on invalid options.
//
// `forced` lists candidates (indexes) that must carry a cut whatever the
// target says. They split the timeline into sections, each planned with the
// usual greedy rule from its start; in a section that ends at a forced cut a
// cut is only placed when it leaves at least one target length before that
// cut, so every track still reaches the target unless a forced cut ends it.
QList<TrackRange> chooseTrackBoundaries(const QList<BoundaryCandidate>& candidates,
                                        const BoundaryOptions& options,
                                        QList<qsizetype> forced = {});

// The candidate nearest to `seconds` (zero distance inside a pause; the
// earlier one on a tie), or none when there are no candidates.
std::optional<qsizetype> nearestCandidate(const QList<BoundaryCandidate>& candidates,
                                          double seconds);

} // namespace tessaly::ui
