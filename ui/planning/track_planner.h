#pragma once

#include "ui/planning/track_boundaries.h"
#include "ui/planning/track_review.h"
#include "ui/sources/audio_file_entry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {

// A piece of one source file, in seconds of that file.
struct SourceSegment {
    QString inputPath;
    double start = 0;
    double end = 0;
    bool operator==(const SourceSegment&) const = default;
};

// One track of the plan; its segments are in playing order and never empty.
struct PlannedTrack {
    int trackNumber = 0;
    QString title;
    QList<SourceSegment> sourceSegments;
    bool operator==(const PlannedTrack&) const = default;
};

// One file's place on the timeline of all files end to end.
struct TimelineEntry {
    QString sourceFileId;
    QString inputPath;
    double start = 0;
    double end = 0;
    double duration = 0;
    QList<SilenceInterval> silenceIntervals;
    std::optional<double> leadingSilenceDurationSeconds;
    std::optional<double> trailingSilenceDurationSeconds;
    QList<SourceChapter> chapters;
};

struct SourceTimeline {
    QList<TimelineEntry> entries;
    std::optional<double> totalDurationSeconds; // none unless includesAllFiles
    bool includesAllFiles = false;
};

enum class TrackNumberPosition { Before, After };

inline constexpr double fragmentToleranceSeconds = 0.001;

struct TrackPlanInput {
    QList<AudioFileEntry> files;
    QString title; // as typed; trimmed by the planner
    double targetTrackLengthSeconds = 600;
    double silenceMinDurationSeconds = 0.5;
    bool deriveTracksSeparatelyForEachFile = true;
    TrackNumberPosition trackNumberPosition = TrackNumberPosition::Before;
    bool analysisFailed = false;
    // Timeline seconds where the user wants a cut; each lands in the nearest
    // detected pause (of its own file when each file starts a new track).
    QList<double> forcedCutSeconds;
    // Every chapter becomes a track when any file has chapters; the pauses,
    // the target, the mode and forced cuts then play no part.
    bool cutAtChapters = false;
    bool operator==(const TrackPlanInput&) const = default;
};

struct TrackPlan {
    QList<PlannedTrack> tracks;
    std::optional<double> totalDurationSeconds;
    QList<TrackReview> reviews;           // one per track
    QList<BoundaryCandidate> pauses;      // the usable pauses, timeline seconds
    QList<ForcedCutPlacement> forcedCuts; // one per forced cut asked for
    bool operator==(const TrackPlan&) const = default;
};

// The files end to end, up to the first one without a usable duration.
SourceTimeline buildSourceTimeline(const QList<AudioFileEntry>& files);

// The numbered tracks of the files; empty while a duration is unknown or after
// a failed analysis. Pure: the same input always gives the same plan.
TrackPlan planTracks(const TrackPlanInput& input);

// Sum of the segment lengths.
double trackDurationSeconds(const PlannedTrack& track);

// Pauses of the whole timeline: detected pauses plus file-edge fragments that
// join across a file boundary into a long enough pause.
QList<BoundaryCandidate> collectTimelineCandidates(const SourceTimeline& timeline,
                                                   double silenceMinDurationSeconds);

// The file-local pieces of a timeline range.
QList<SourceSegment> mapRangeToSegments(const TrackRange& range,
                                        const QList<TimelineEntry>& entries);

// "01 Title", "Title 01" or "01"; the width grows with the track count.
// A non-empty entry of `names` (a chapter's name) takes the title's place for
// its track.
QList<PlannedTrack> numberTracks(const QList<QList<SourceSegment>>& segmentLists,
                                 const QString& trimmedTitle, TrackNumberPosition position,
                                 const QStringList& names = {});

// Whether any file has chapter marks.
bool anySourceHasChapters(const QList<AudioFileEntry>& files);

// Whether this input is planned at chapters rather than at pauses.
bool plansAtChapters(const TrackPlanInput& input);

// The plan of the latest input, recomputed only when an input differs from
// the one the plan was made from.
class TrackPlanCache {
public:
    // True when the input changed and the plan was computed again.
    bool update(const TrackPlanInput& input);
    const TrackPlan& plan() const { return m_plan; }

private:
    std::optional<TrackPlanInput> m_input;
    TrackPlan m_plan;
};

} // namespace tessaly::ui
