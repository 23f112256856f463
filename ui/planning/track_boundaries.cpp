/*
 * Decides where to split a timeline into tracks from pause candidates. cutPosition places a cut a
 * given offset before a pause ends. chooseTrackBoundaries first honours the forced candidates,
 * runs a greedy pass over each stretch before, between and after them, and then sorts the cuts
 * into contiguous ranges from 0 to the total duration. nearestCandidate maps a time to the closest
 * candidate index and relies on candidates being in time order and not overlapping.
 */
#include "ui/planning/track_boundaries.h"

#include "core/failure.h"
#include "ui/i18n/message_catalogue.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaly::ui {
namespace {

struct Cut {
    double position;
    bool forced;
};

// The greedy pass over candidates [begin, end): a pause qualifies when it
// begins at least `minimumLength` after the previous cut and its cut leaves at
// least `minimumTail` before `sectionEnd`.
void chooseSectionCuts(const QList<BoundaryCandidate>& candidates, qsizetype begin, qsizetype end,
                       double previousCut, double sectionEnd, double minimumLength, double offset,
                       double minimumTail, std::vector<Cut>& cuts) {
    // Drops candidates from the back while their cut would leave too short a tail: with sectionEnd
    // 100 and a tail of 30, a cut at 80 is dropped.
    qsizetype usable = end;
    while (usable > begin && sectionEnd - cutPosition(candidates[usable - 1], offset) < minimumTail)
        --usable;
    for (qsizetype i = begin; i < usable; ++i) {
        const double start = std::max(0.0, candidates[i].start);
        // The spacing is measured from the previous cut to the pause start: with the previous cut
        // at 0 and a minimum of 60, a pause at 45 is skipped and one at 70 is cut.
        if (start - previousCut < minimumLength)
            continue;
        previousCut = cutPosition(candidates[i], offset);
        cuts.push_back({previousCut, false});
    }
}

} // namespace

double cutPosition(const BoundaryCandidate& candidate, double offset) {
    // A pause from 10 to 14 with offset 1 cuts at 13; with offset 10 the cut is held at the pause
    // start, 10. Negative starts count as 0.
    const double s = std::max(0.0, candidate.start);
    const double e = std::max(s, candidate.end);
    return std::max(s, e - offset);
}

QList<TrackRange> chooseTrackBoundaries(const QList<BoundaryCandidate>& candidates,
                                        const BoundaryOptions& options, QList<qsizetype> forced) {
    const double total = options.totalDurationSeconds;
    if (candidates.isEmpty())
        return {{0, total}};
    const double minimumLength = options.minimumTrackLength;
    const double offset = options.silenceEndOffsetSeconds;
    // The default tail is the smaller of the cap and the minimum length; the stretches before
    // forced cuts use the full minimum length as their tail instead.
    const double minimumTail =
        options.minimumTailSeconds.value_or(std::min(minimumTailCapSeconds, minimumLength));

    // These checks run after the empty-candidates return, so invalid options throw only when
    // candidates exist.
    if (!std::isfinite(minimumLength) || minimumLength < 0)
        throw Failure(translate(QStringLiteral("trackErrors.minimumTrackLength")));
    if (!std::isfinite(offset) || offset < 0)
        throw Failure(translate(QStringLiteral("trackErrors.silenceEndOffset")));

    // Sorting and removing duplicates lets the stretches run in time order; indices below begin
    // are skipped.
    std::sort(forced.begin(), forced.end());
    forced.erase(std::unique(forced.begin(), forced.end()), forced.end());

    std::vector<Cut> cuts;
    double previousCut = 0;
    qsizetype begin = 0;
    for (qsizetype index : forced) {
        if (index < begin || index >= candidates.size())
            continue;
        const double position = cutPosition(candidates[index], offset);
        // The negated comparisons also reject NaN positions.
        if (!(position > previousCut) || !(position < total))
            continue; // a cut at the very start or end makes no track
        // Covers the candidates between the previous cut and this forced one, keeping a full
        // minimum length before the forced cut.
        chooseSectionCuts(candidates, begin, index, previousCut, position, minimumLength, offset,
                          minimumLength, cuts);
        cuts.push_back({position, true});
        previousCut = position;
        begin = index + 1;
    }
    chooseSectionCuts(candidates, begin, candidates.size(), previousCut, total, minimumLength,
                      offset, minimumTail, cuts);
    if (cuts.empty())
        return {{0, total}};

    // A cut at or before 0 would open with an empty track.
    std::erase_if(cuts,
                  [](const Cut& cut) { return !std::isfinite(cut.position) || cut.position <= 0; });
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const Cut& a, const Cut& b) { return a.position < b.position; });
    QList<TrackRange> ranges;
    double start = 0;
    bool startForced = false;
    for (const Cut& cut : cuts) {
        // An equal cut from both a forced and a greedy source marks its track forced.
        if (cut.position == start) { // a repeated cut; keep its forced mark
            startForced = startForced || cut.forced;
            continue;
        }
        // Each range records whether the cut that opens it was forced. With total 300 and cuts at
        // 100 (forced) and 200, this gives 0–100, 100–200 forced, and 200–300.
        ranges.append({start, cut.position, startForced});
        start = cut.position;
        startForced = cut.forced;
    }
    // No final range is added when the last cut is not before the total.
    if (total > start)
        ranges.append({start, total, startForced});
    return ranges;
}

std::optional<qsizetype> nearestCandidate(const QList<BoundaryCandidate>& candidates,
                                          double seconds) {
    if (candidates.isEmpty() || !std::isfinite(seconds))
        return std::nullopt;
    // Candidates are in time order and do not overlap: the nearest is the
    // last one starting at or before the time, or the one after it.
    const auto after = std::upper_bound(
        candidates.cbegin(), candidates.cend(), seconds,
        [](double value, const BoundaryCandidate& candidate) { return value < candidate.start; });
    const qsizetype next = after - candidates.cbegin();
    const auto distance = [&](qsizetype i) {
        const BoundaryCandidate& c = candidates[i];
        // A time inside a pause has distance 0.
        return seconds < c.start ? c.start - seconds : std::max(0.0, seconds - c.end);
    };
    // A time before the first start maps to the first candidate.
    if (next == 0)
        return 0;
    if (next == candidates.size())
        return next - 1;
    // With pauses 10–12 and 50–52 and a time of 30, the distances are 18 and 20, so index 0 is
    // chosen; ties go to the earlier candidate.
    return distance(next - 1) <= distance(next) ? next - 1 : next;
}

} // namespace tessaly::ui
