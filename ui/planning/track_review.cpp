/*
 * Reports how each planned track relates to the pauses it covers, and builds the forced cuts that
 * move one cut to a neighbouring pause. reviewTrackRange scans the pauses overlapping a range
 * once. It measures the longest pause-free stretch and how far the track ran past its target
 * before a pause came. moveCutToPause derives a new forced-cut list from a finished plan and its
 * reviews.
 */
#include "ui/planning/track_review.h"

#include "ui/planning/track_planner.h"

#include <algorithm>

namespace tessaly::ui {

TrackReview reviewTrackRange(const TrackRange& range, const QList<BoundaryCandidate>& pauses,
                             double target, double shift, qsizetype& firstPause) {
    TrackReview review;
    review.timelineStart = range.start + shift;
    review.timelineEnd = range.end + shift;
    review.startsAtForcedCut = range.startsAtForcedCut;

    const double start = range.start;
    const double end = range.end;
    const double reached = start + target;
    // Pauses ending by the range start cannot matter for this range or any later, larger one.
    while (firstPause < pauses.size() && pauses[firstPause].end <= start)
        ++firstPause;
    double cursor = start;
    double longest = 0;
    std::optional<double> pauseAfterTarget;
    // Relies on pauses sorted by start: the scan stops at the first pause starting at or after the
    // range end.
    for (qsizetype i = firstPause; i < pauses.size() && pauses[i].start < end; ++i) {
        const BoundaryCandidate& pause = pauses[i];
        longest = std::max(longest, pause.start - cursor);
        // max keeps the cursor from moving back when pauses overlap.
        cursor = std::max(cursor, pause.end);
        if (!pauseAfterTarget && pause.start >= reached)
            pauseAfterTarget = pause.start;
    }
    review.longestStretchWithoutPauseSeconds = std::max(longest, end - cursor);
    // For range 0..700 with target 600 and pauses [300, 301] and [650, 651], the longest stretch
    // is 349 and the track runs 50 s past its target. That is not long, since 50 < min(60, 600);
    // with no pause after 600 it would be 100 s and long.
    if (end > reached)
        review.secondsPastTargetWithoutPause =
            std::min(end, pauseAfterTarget.value_or(end)) - reached;
    review.runsLong =
        review.secondsPastTargetWithoutPause > 0 &&
        review.secondsPastTargetWithoutPause >= std::min(minimumTailCapSeconds, target);
    return review;
}

std::optional<CutMove> moveCutToPause(const TrackPlanInput& input, const TrackPlan& plan,
                                      qsizetype trackIndex, int direction) {
    // Chapter marks are where the author put them: they are not moved.
    if (plansAtChapters(input) || trackIndex < 1 || trackIndex >= plan.reviews.size() ||
        plan.reviews.size() != plan.tracks.size())
        return std::nullopt;
    // Each file starts a new track: a track that opens its file has no cut to move.
    const bool perFile = input.deriveTracksSeparatelyForEachFile;
    const auto opensFile = [&](qsizetype index) {
        // In per-file mode, a track whose first segment starts at second 0 of its file begins at a
        // file boundary, not at a chosen cut.
        return perFile && plan.tracks[index].sourceSegments.first().start <= 0;
    };
    if (opensFile(trackIndex))
        return std::nullopt;

    const TrackReview& track = plan.reviews[trackIndex];
    const TrackReview& previous = plan.reviews[trackIndex - 1];
    // nearestCandidate gives zero distance inside a pause, so a start lying in a pause finds that
    // pause.
    const auto current = nearestCandidate(plan.pauses, track.timelineStart);
    if (!current)
        return std::nullopt;
    const qsizetype target = *current + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= plan.pauses.size())
        return std::nullopt;
    const double moved = cutPosition(plan.pauses[target]);
    // The new cut must stay strictly between the neighbouring starts so that neither adjacent
    // track becomes empty.
    if (!(moved > previous.timelineStart) || !(moved < track.timelineEnd))
        return std::nullopt;

    QList<double> forced;
    for (qsizetype i = 1; i < trackIndex; ++i)
        if (!opensFile(i))
            forced.append(plan.reviews[i].timelineStart); // keep the cuts before it
    forced.append(moved);
    // Placed forced cuts at or before either the track start or the moved cut are dropped,
    // including the cut being moved.
    for (const ForcedCutPlacement& placement : plan.forcedCuts)
        if (placement.cutSeconds && *placement.cutSeconds > track.timelineStart &&
            *placement.cutSeconds > moved)
            forced.append(*placement.cutSeconds);
    std::sort(forced.begin(), forced.end());
    return CutMove{forced, moved};
}

} // namespace tessaly::ui
