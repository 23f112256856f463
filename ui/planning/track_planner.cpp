/*
 * Turns a list of audio files into numbered tracks. buildSourceTimeline lays the files end to end,
 * and planTracks then tries chapter marks, then pauses inside each file separately, then pauses
 * over the whole timeline, and finally a single track covering everything. Both pause plans gather
 * BoundaryCandidate lists and pin each forced cut to its nearest pause. They pass these to
 * chooseTrackBoundaries and turn each returned range into file-local SourceSegments plus a
 * TrackReview. The segment mapping and the review walk carry an index from one range to the next,
 * so ranges must arrive in ascending order. TrackPlanCache reruns planTracks only when its input
 * changes.
 */
#include "ui/planning/track_planner.h"

#include "ui/planning/chapter_plan.h"

#include <algorithm>
#include <cmath>

namespace tessaly::ui {
namespace {

// A duration counts only when present, finite and strictly positive, so NaN, infinity, zero and
// negatives are all rejected.
bool isUsableDuration(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0;
}

// Same test, applied to the optional leading and trailing silence lengths; a zero or missing edge
// silence adds no fragment.
bool isPositiveFinite(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0;
}

// A pause clamped into its file: start into [0, duration], end into [start, duration].
std::optional<BoundaryCandidate> clampedToFile(const SilenceInterval& interval, double duration) {
    // A pause with a NaN or infinite edge is dropped rather than clamped. In a 10 s file, {-1, 3}
    // becomes {0, 3, 3}, and {12, 15} becomes {10, 10, 0}, a zero-length candidate that is still
    // kept.
    if (!std::isfinite(interval.start) || !std::isfinite(interval.end))
        return std::nullopt;
    const double start = std::clamp(interval.start, 0.0, duration);
    const double end = std::clamp(interval.end, start, duration);
    return BoundaryCandidate{start, end, end - start};
}

// A part of a timeline candidate while collecting; files are list positions.
struct CandidatePart {
    double start;
    double end;
    // True for a pause the detector reported; false for a file-edge fragment, which only survives
    // by merging with other parts.
    bool qualifying;
    // firstFile and lastFile widen as parts merge; differing values mean the pause spans a file
    // boundary.
    qsizetype firstFile;
    qsizetype lastFile;
};

// Like mapRangeToSegments, starting at entry `first` and leaving it at the
// first entry the range reaches, so ascending ranges cost one walk in total.
QList<SourceSegment> mapRangeFrom(const TrackRange& range, const QList<TimelineEntry>& entries,
                                  qsizetype& first) {
    QList<SourceSegment> segments;
    // Negative starts clamp to 0, and an end before the start collapses the range, which then
    // yields no segments.
    const double a = std::max(0.0, range.start);
    const double b = std::max(a, range.end);
    if (!(b > a))
        return segments;
    // Advancing the caller's index is what makes later calls cheap: entries ending at or before
    // this start cannot serve a later, larger start. A range earlier than a previous one would
    // therefore miss entries.
    while (first < entries.size() && entries[first].end <= a)
        ++first;
    for (qsizetype i = first; i < entries.size(); ++i) {
        const TimelineEntry& entry = entries[i];
        if (entry.start >= b)
            break;
        // The overlap of [a, b) with the entry, converted to seconds within that file. With
        // entries [0, 100) and [100, 250), the range 80..130 gives {file 0, 80, 100} and {file 1,
        // 0, 30}.
        const double start = std::max(a, entry.start) - entry.start;
        const double end = std::min(b, entry.end) - entry.start;
        if (end > start)
            segments.append({entry.inputPath, start, end});
        // An entry reaching b covers the rest of the range, so later entries are not visited.
        if (entry.end >= b)
            break;
    }
    return segments;
}

// The tracks of one way of planning, before numbering, with their reviews.
struct PlannedPieces {
    QList<QList<SourceSegment>> segments;
    QList<TrackReview> reviews;
    QList<BoundaryCandidate> pauses; // timeline seconds
    QList<ForcedCutPlacement> forcedCuts;
};

// One placement per request, in request order, each without a cut yet; the planners fill
// cutSeconds in place.
QList<ForcedCutPlacement> unplacedCuts(const QList<double>& seconds) {
    QList<ForcedCutPlacement> placements;
    for (double value : seconds)
        placements.append({value, std::nullopt});
    return placements;
}

// Whether entry `e`'s stretch of the timeline holds `seconds` (the last entry
// holds its end too).
bool entryHolds(const SourceTimeline& timeline, qsizetype e, double seconds) {
    const TimelineEntry& entry = timeline.entries[e];
    const bool last = e == timeline.entries.size() - 1;
    // Stretches are half-open, so a request exactly on a file boundary belongs to the later file,
    // and only the last file takes the timeline's end.
    return seconds >= entry.start && (seconds < entry.end || (last && seconds <= entry.end));
}

PlannedPieces planEachFile(const SourceTimeline& timeline, double target,
                           const QList<double>& forcedSeconds) {
    PlannedPieces pieces;
    pieces.forcedCuts = unplacedCuts(forcedSeconds);
    for (qsizetype e = 0; e < timeline.entries.size(); ++e) {
        const TimelineEntry& entry = timeline.entries[e];
        // Timelines from buildSourceTimeline hold only usable durations; this guard keeps the
        // per-file plan from using any other entry.
        if (!isUsableDuration(entry.duration))
            continue;
        QList<BoundaryCandidate> candidates;
        candidates.reserve(entry.silenceIntervals.size());
        for (const SilenceInterval& interval : entry.silenceIntervals)
            if (auto candidate = clampedToFile(interval, entry.duration))
                candidates.append(*candidate);
        QList<qsizetype> forced;
        // Requested seconds are timeline seconds, so they are shifted into the file for the
        // nearest-pause search, and the landed cut is shifted back. A request in a file without
        // pauses keeps cutSeconds empty.
        for (ForcedCutPlacement& placement : pieces.forcedCuts) {
            if (!entryHolds(timeline, e, placement.requestedSeconds))
                continue;
            if (auto index =
                    nearestCandidate(candidates, placement.requestedSeconds - entry.start)) {
                forced.append(*index);
                placement.cutSeconds = entry.start + cutPosition(candidates[*index]);
            }
        }
        // Reset for each file because the review walk runs over this file's own candidate list.
        qsizetype firstPause = 0;
        for (const TrackRange& range :
             chooseTrackBoundaries(candidates, {target, entry.duration}, forced)) {
            const double start = std::max(0.0, range.start);
            // Ranges are clipped into the file, and one that ends up empty is skipped, so every
            // kept track has a segment.
            const double end = std::max(start, std::min(range.end, entry.duration));
            if (!(end > start))
                continue;
            pieces.segments.append({SourceSegment{entry.inputPath, start, end}});
            // The review works in file seconds over this file's candidates; entry.start shifts its
            // reported times onto the timeline.
            pieces.reviews.append(reviewTrackRange({start, end, range.startsAtForcedCut},
                                                   candidates, target, entry.start, firstPause));
        }
        // Pauses are stored in timeline seconds so the plan's pause list shares one scale with the
        // reviews and the forced-cut placements.
        for (const BoundaryCandidate& candidate : candidates)
            pieces.pauses.append(
                {candidate.start + entry.start, candidate.end + entry.start, candidate.duration});
    }
    return pieces;
}

PlannedPieces planAcrossFiles(const SourceTimeline& timeline, double target, double silenceMin,
                              const QList<double>& forcedSeconds) {
    PlannedPieces pieces;
    // These pauses are already in timeline seconds, so nothing is shifted and the reviews below
    // use a shift of 0.
    pieces.pauses = collectTimelineCandidates(timeline, silenceMin);
    pieces.forcedCuts = unplacedCuts(forcedSeconds);
    QList<qsizetype> forced;
    for (ForcedCutPlacement& placement : pieces.forcedCuts)
        if (auto index = nearestCandidate(pieces.pauses, placement.requestedSeconds)) {
            forced.append(*index);
            placement.cutSeconds = cutPosition(pieces.pauses[*index]);
        }
    // Dereferenced without a check: planTracks only gets here when every file has a duration,
    // which sets the total.
    const double total = *timeline.totalDurationSeconds;
    // Both indexes persist across the loop, relying on the returned ranges covering 0..total in
    // order.
    qsizetype first = 0;
    qsizetype firstPause = 0;
    for (const TrackRange& range : chooseTrackBoundaries(pieces.pauses, {target, total}, forced)) {
        QList<SourceSegment> segments = mapRangeFrom(range, timeline.entries, first);
        // A range that maps to no segment is dropped together with its review, so tracks and
        // reviews stay aligned.
        if (segments.isEmpty())
            continue;
        pieces.segments.append(std::move(segments));
        pieces.reviews.append(reviewTrackRange(range, pieces.pauses, target, 0, firstPause));
    }
    return pieces;
}

} // namespace

SourceTimeline buildSourceTimeline(const QList<AudioFileEntry>& files) {
    SourceTimeline timeline;
    timeline.entries.reserve(files.size());
    double position = 0;
    // Durations of 30 and 45 give entries [0, 30) and [30, 75) with a total of 75. A file without
    // a usable duration stops the build, keeping only the earlier entries.
    for (const AudioFileEntry& file : files) {
        if (!isUsableDuration(file.duration))
            return timeline; // includesAllFiles stays false, total none
        const double duration = *file.duration;
        timeline.entries.append({file.id, file.path, position, position + duration, duration,
                                 file.silenceIntervals, file.leadingSilenceDurationSeconds,
                                 file.trailingSilenceDurationSeconds, file.chapters});
        position += duration;
    }
    timeline.includesAllFiles = true;
    timeline.totalDurationSeconds = position;
    return timeline;
}

double trackDurationSeconds(const PlannedTrack& track) {
    double sum = 0;
    for (const SourceSegment& segment : track.sourceSegments)
        sum += std::max(0.0, segment.end - segment.start);
    return sum;
}

QList<BoundaryCandidate> collectTimelineCandidates(const SourceTimeline& timeline,
                                                   double silenceMinDurationSeconds) {
    // Room for each detected pause plus one leading and one trailing fragment per file.
    size_t partCount = 0;
    for (const TimelineEntry& entry : timeline.entries)
        partCount += size_t(entry.silenceIntervals.size()) + 2;
    std::vector<CandidatePart> parts;
    parts.reserve(partCount);
    // Non-finite or empty parts are dropped here, so a zero-length edge silence never forms a
    // candidate.
    auto add = [&parts](double start, double end, bool qualifying, qsizetype file) {
        if (std::isfinite(start) && std::isfinite(end) && end > start)
            parts.push_back({start, end, qualifying, file, file});
    };
    for (qsizetype i = 0; i < timeline.entries.size(); ++i) {
        const TimelineEntry& entry = timeline.entries[i];
        for (const SilenceInterval& interval : entry.silenceIntervals) {
            // Clamped into the file as in clampedToFile, then shifted onto the timeline.
            const double start = std::clamp(interval.start, 0.0, entry.duration);
            const double end = std::clamp(interval.end, start, entry.duration);
            add(start + entry.start, end + entry.start, true, i);
        }
        if (isPositiveFinite(entry.leadingSilenceDurationSeconds))
            add(entry.start,
                entry.start + std::min(*entry.leadingSilenceDurationSeconds, entry.duration), false,
                i);
        if (isPositiveFinite(entry.trailingSilenceDurationSeconds))
            add(entry.end - std::min(*entry.trailingSilenceDurationSeconds, entry.duration),
                entry.end, false, i);
    }
    // Sorting by start, then end, lets a single pass merge overlapping or touching parts.
    std::sort(parts.begin(), parts.end(), [](const CandidatePart& a, const CandidatePart& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });

    std::vector<CandidatePart> merged;
    for (const CandidatePart& part : parts) {
        // The comparison is strict, so a part starting exactly where the last one ends is merged.
        // That is how a trailing fragment joins the next file's leading fragment.
        if (merged.empty() || part.start > merged.back().end) {
            merged.push_back(part);
            continue;
        }
        CandidatePart& last = merged.back();
        last.end = std::max(last.end, part.end);
        // A merged pause qualifies if any of its parts was a detected pause.
        last.qualifying = last.qualifying || part.qualifying;
        last.firstFile = std::min(last.firstFile, part.firstFile);
        last.lastFile = std::max(last.lastFile, part.lastFile);
    }

    QList<BoundaryCandidate> kept;
    kept.reserve(qsizetype(merged.size()));
    for (const CandidatePart& candidate : merged) {
        const double length = candidate.end - candidate.start;
        const bool joinsFiles = candidate.firstFile != candidate.lastFile;
        // With silenceMin 0.5, a 0.3 s trailing fragment ending at 100 and a 0.4 s leading
        // fragment starting there merge into 0.7 s across two files and are kept. With silenceMin
        // 0.8, 0.701 falls short and the pair is dropped. Fragments that merge with no detected
        // pause and stay within one file are never kept.
        if (candidate.qualifying ||
            (joinsFiles && length + fragmentToleranceSeconds >= silenceMinDurationSeconds))
            kept.append({candidate.start, candidate.end, length});
    }
    return kept;
}

QList<SourceSegment> mapRangeToSegments(const TrackRange& range,
                                        const QList<TimelineEntry>& entries) {
    // A fresh walk from the first entry, so callers may pass ranges in any order.
    qsizetype first = 0;
    return mapRangeFrom(range, entries, first);
}

QList<PlannedTrack> numberTracks(const QList<QList<SourceSegment>>& segmentLists,
                                 const QString& trimmedTitle, TrackNumberPosition position,
                                 const QStringList& names) {
    // The digit count grows with the track count but never drops below two: 5 tracks give 05, and
    // 120 tracks give 001.
    const int width = std::max<int>(2, QString::number(segmentLists.size()).size());
    QList<PlannedTrack> tracks;
    tracks.reserve(segmentLists.size());
    for (qsizetype i = 0; i < segmentLists.size(); ++i) {
        const int number = int(i + 1);
        const QString numberText = QString::number(number).rightJustified(width, u'0');
        // QList::value gives an empty string past the end of names, so a missing name falls back
        // to the title; when both are empty, the title is the number alone.
        const QString name = names.value(i).trimmed();
        const QString& text = name.isEmpty() ? trimmedTitle : name;
        QString title = numberText;
        if (!text.isEmpty())
            title = position == TrackNumberPosition::Before ? numberText + u' ' + text
                                                            : text + u' ' + numberText;
        tracks.append({number, title, segmentLists[i]});
    }
    return tracks;
}

TrackPlan planTracks(const TrackPlanInput& input) {
    const SourceTimeline timeline = buildSourceTimeline(input.files);
    // Forced cuts start unplaced so that a plan returning early still reports every request.
    TrackPlan plan{{}, timeline.totalDurationSeconds, {}, {}, unplacedCuts(input.forcedCutSeconds)};
    // No tracks when analysis failed, no file is listed, or some file lacks a usable duration.
    if (input.analysisFailed || timeline.entries.isEmpty() || !timeline.includesAllFiles)
        return plan;
    const QString title = input.title.trimmed();
    const double target = input.targetTrackLengthSeconds;
    // Shared by both pause plans. Chapter planning sets only tracks and reviews, leaving pauses
    // empty and forced cuts unplaced.
    const auto adopt = [&](PlannedPieces pieces) {
        plan.tracks = numberTracks(pieces.segments, title, input.trackNumberPosition);
        plan.reviews = std::move(pieces.reviews);
        plan.pauses = std::move(pieces.pauses);
        plan.forcedCuts = std::move(pieces.forcedCuts);
    };

    if (plansAtChapters(input)) {
        ChapterTracks chapters = planAtChapterMarks(timeline);
        plan.tracks =
            numberTracks(chapters.segments, title, input.trackNumberPosition, chapters.names);
        plan.reviews = std::move(chapters.reviews);
        return plan;
    }
    // The per-file plan wins when it yields any track; otherwise the across-file plan is tried on
    // the same input.
    if (input.deriveTracksSeparatelyForEachFile) {
        PlannedPieces pieces = planEachFile(timeline, target, input.forcedCutSeconds);
        if (!pieces.segments.isEmpty()) {
            adopt(std::move(pieces));
            return plan;
        }
    }
    PlannedPieces pieces =
        planAcrossFiles(timeline, target, input.silenceMinDurationSeconds, input.forcedCutSeconds);
    if (!pieces.segments.isEmpty()) {
        adopt(std::move(pieces));
        return plan;
    }
    // Last resort: the whole timeline as one track.
    const QList<SourceSegment> whole =
        mapRangeToSegments({0, *timeline.totalDurationSeconds}, timeline.entries);
    if (!whole.isEmpty()) {
        plan.tracks = numberTracks({whole}, title, input.trackNumberPosition);
        plan.reviews = {TrackReview{0, *timeline.totalDurationSeconds}};
    }
    return plan;
}

bool anySourceHasChapters(const QList<AudioFileEntry>& files) {
    return std::any_of(files.cbegin(), files.cend(),
                       [](const AudioFileEntry& file) { return !file.chapters.isEmpty(); });
}

bool plansAtChapters(const TrackPlanInput& input) {
    return input.cutAtChapters && anySourceHasChapters(input.files);
}

bool TrackPlanCache::update(const TrackPlanInput& input) {
    // The first call always plans because no input is stored yet; an equal input keeps the
    // previous plan and returns false.
    if (m_input && *m_input == input)
        return false;
    m_input = input;
    m_plan = planTracks(input);
    return true;
}

} // namespace tessaly::ui
