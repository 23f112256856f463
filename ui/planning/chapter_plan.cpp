/*
 * Cuts each file of a timeline into one track per chapter. chapterStarts turns a file's marks into
 * sorted, distinct start times, and planAtChapterMarks pairs each start with the next one, or with
 * the file's end for the last, recording the segment, the trimmed name and its timeline range.
 */
#include "ui/planning/chapter_plan.h"

#include <algorithm>
#include <cmath>

namespace tessaly::ui {

namespace {

struct ChapterStart {
    double seconds;
    QString name;
};

// The chapter starts of one file inside it, ascending and distinct; the first
// is moved to the file's start.
QList<ChapterStart> chapterStarts(const TimelineEntry& entry) {
    QList<SourceChapter> marks = entry.chapters;
    // A stable sort keeps listing order among equal starts, so the later-listed mark reaches the
    // merge below last and gives the chapter its name.
    std::stable_sort(
        marks.begin(), marks.end(),
        [](const SourceChapter& a, const SourceChapter& b) { return a.start < b.start; });
    QList<ChapterStart> starts;
    for (const SourceChapter& mark : marks) {
        if (!std::isfinite(mark.start))
            continue;
        const double start = std::max(0.0, mark.start);
        if (start >= entry.duration)
            continue;
        // After clamping, marks at -2 and 0 both start at 0; the second only renames the first,
        // since keeping both would make a zero-length track.
        if (!starts.isEmpty() && start <= starts.last().seconds) {
            starts.last().name = mark.title;
            continue;
        }
        starts.append({start, mark.title});
    }
    if (starts.isEmpty())
        starts.append({0, QString()});
    // Marks at 5 and 30 in a 60-second file give 0–30 and 30–60, so the first five seconds join
    // the first chapter.
    starts.first().seconds = 0;
    return starts;
}

} // namespace

ChapterTracks planAtChapterMarks(const SourceTimeline& timeline) {
    ChapterTracks tracks;
    for (const TimelineEntry& entry : timeline.entries) {
        // A file with no finite positive duration contributes no tracks.
        if (!std::isfinite(entry.duration) || entry.duration <= 0)
            continue;
        const QList<ChapterStart> starts = chapterStarts(entry);
        for (qsizetype i = 0; i < starts.size(); ++i) {
            const double start = starts[i].seconds;
            const double end = i + 1 < starts.size() ? starts[i + 1].seconds : entry.duration;
            tracks.segments.append({SourceSegment{entry.inputPath, start, end}});
            tracks.names.append(starts[i].name.trimmed());
            // Review times are shifted by the file's timeline start: chapter 30–60 of a file
            // starting at 100 gives 130–160.
            tracks.reviews.append(TrackReview{entry.start + start, entry.start + end});
        }
    }
    return tracks;
}

} // namespace tessaly::ui
