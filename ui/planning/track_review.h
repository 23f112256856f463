#pragma once

#include "ui/planning/track_boundaries.h"

#include <QList>
#include <optional>

namespace tessaly::ui {

struct TrackPlanInput;
struct TrackPlan;

// How a planned track came about, for reviewing its cuts. Times are seconds
// of the timeline of all files end to end.
struct TrackReview {
    double timelineStart = 0;
    double timelineEnd = 0;
    bool startsAtForcedCut = false;
    // The longest stretch inside the track without a usable pause.
    double longestStretchWithoutPauseSeconds = 0;
    // From the moment the track reached the target length to the next pause
    // (or the track's end): how much longer it runs because no pause came.
    double secondsPastTargetWithoutPause = 0;
    // It ran at least min(60 s, target) past the target waiting for a pause.
    bool runsLong = false;
    bool operator==(const TrackReview&) const = default;
};

// Where a forced cut landed; none when there was no pause to put it in.
struct ForcedCutPlacement {
    double requestedSeconds = 0;
    std::optional<double> cutSeconds;
    bool operator==(const ForcedCutPlacement&) const = default;
};

// The review of one range over the pauses of the same seconds; `shift` moves
// the result onto the timeline. `firstPause` carries the walk from one range
// to the next, so ascending ranges cost one pass over the pauses.
TrackReview reviewTrackRange(const TrackRange& range, const QList<BoundaryCandidate>& pauses,
                             double target, double shift, qsizetype& firstPause);

// Moving one cut: the forced cuts that give the new plan, and where the
// moved cut lands (timeline seconds).
struct CutMove {
    QList<double> forcedCutSeconds;
    double landedSeconds = 0;
};

// Moves the cut at the start of track `trackIndex` to the previous
// (direction < 0) or next pause, keeping every cut before it where it is and
// later forced cuts that stay after it. None when no pause lies between the
// neighbouring cuts in that direction.
std::optional<CutMove> moveCutToPause(const TrackPlanInput& input, const TrackPlan& plan,
                                      qsizetype trackIndex, int direction);

} // namespace tessaly::ui
