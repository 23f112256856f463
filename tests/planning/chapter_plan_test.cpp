/*
 * Checks how planTracks cuts tracks at chapter marks when cutAtChapters is set. Parameterised
 * cases give files with chapters, a title and a number position, plus the tracks expected; the
 * test rebuilds each file's start on the shared timeline to check each review's span. Two plain
 * tests cover falling back to pause-based planning and the rule that chapter cuts ignore forced
 * cuts and cannot be moved with moveCutToPause.
 */
#include "ui/planning/chapter_plan.h"
#include "ui/planning/track_planner.h"
#include "ui/planning/track_review.h"

#include "tests/planning/plan_test_support.h"

#include <QMap>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;

namespace {

using test::file;
using test::pause;

// Returns a copy of the entry with its chapter list replaced.
AudioFileEntry withChapters(AudioFileEntry entry, QList<SourceChapter> chapters) {
    entry.chapters = std::move(chapters);
    return entry;
}

// One track of a chapter plan: its title and its one stretch.
struct ExpectedTrack {
    QString title;
    QString path;
    double start;
    double end;
};

// One parameter set: name labels the case in output and in the generated test name.
struct ChapterCase {
    const char* name;
    QList<AudioFileEntry> files;
    QString title;
    TrackNumberPosition position;
    QList<ExpectedTrack> expected;
};

// Lets gtest print a failing case by its name.
void PrintTo(const ChapterCase& c, std::ostream* os) {
    *os << c.name;
}

class ChapterPlanning : public ::testing::TestWithParam<ChapterCase> {};

TEST_P(ChapterPlanning, EveryChapterIsATrackNamedAfterIt) {
    const ChapterCase& c = GetParam();
    TrackPlanInput input;
    input.files = c.files;
    input.title = c.title;
    input.trackNumberPosition = c.position;
    input.targetTrackLengthSeconds = 10; // pauses and target play no part
    input.cutAtChapters = true;
    const TrackPlan plan = planTracks(input);
    ASSERT_EQ(plan.tracks.size(), c.expected.size());
    ASSERT_EQ(plan.reviews.size(), c.expected.size());
    // Starts add up durations in list order, unknown ones as 0: in the several-files case a.m4b
    // starts at 0, plain.mp3 at 20 and c.m4b at 27.
    QMap<QString, double> fileStarts; // where each file begins on the timeline
    double position = 0;
    for (const AudioFileEntry& entry : c.files) {
        fileStarts[entry.path] = position;
        position += entry.duration.value_or(0);
    }
    for (qsizetype i = 0; i < c.expected.size(); ++i) {
        const PlannedTrack& track = plan.tracks[i];
        const ExpectedTrack& want = c.expected[i];
        // Tracks are numbered from 1 in plan order.
        EXPECT_EQ(track.trackNumber, i + 1);
        EXPECT_EQ(track.title, want.title) << "track " << i;
        ASSERT_EQ(track.sourceSegments.size(), 1);
        EXPECT_EQ(track.sourceSegments[0].inputPath, want.path) << "track " << i;
        EXPECT_DOUBLE_EQ(track.sourceSegments[0].start, want.start) << "track " << i;
        EXPECT_DOUBLE_EQ(track.sourceSegments[0].end, want.end) << "track " << i;
        // A chapter track is never flagged as running long, whatever the target.
        EXPECT_FALSE(plan.reviews[i].runsLong);
        EXPECT_DOUBLE_EQ(plan.reviews[i].timelineStart, fileStarts[want.path] + want.start);
        EXPECT_DOUBLE_EQ(plan.reviews[i].timelineEnd, fileStarts[want.path] + want.end);
    }
}

// In the untidy case marks are sorted by start: Negative begins the first track at 0, One runs on
// to 12 so the gap stays, Empty and Two both start at 12 and the later-listed Two names 12–30,
// Three runs to the file's end at 50, and Beyond, starting at 50, is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChapterPlanning,
    ::testing::Values(
        ChapterCase{"three_named_chapters_ignore_pauses_and_target",
                    {withChapters(file("b.m4b", 30, {test::pause(3, 4), test::pause(12, 13)}),
                                  {{0, 10, "Opening"}, {10, 20, "The Road"}, {20, 30, "Finale"}})},
                    "My Book",
                    TrackNumberPosition::Before,
                    {{"01 Opening", "b.m4b", 0, 10},
                     {"02 The Road", "b.m4b", 10, 20},
                     {"03 Finale", "b.m4b", 20, 30}}},
        ChapterCase{"unnamed_chapter_gets_the_usual_title_and_number_goes_after",
                    {withChapters(file("b.m4b", 20), {{0, 10, "Opening"}, {10, 20, "  "}})},
                    " My Book ",
                    TrackNumberPosition::After,
                    {{"Opening 01", "b.m4b", 0, 10}, {"My Book 02", "b.m4b", 10, 20}}},
        ChapterCase{"unnamed_chapter_without_title_is_its_number",
                    {withChapters(file("b.m4b", 20), {{0, 10, ""}, {10, 20, "Two"}})},
                    "",
                    TrackNumberPosition::Before,
                    {{"01", "b.m4b", 0, 10}, {"02 Two", "b.m4b", 10, 20}}},
        // Audio before the first mark, in gaps between marks and after the
        // last mark's end stays in the tracks; marks out of order are sorted;
        // a mark past the end is dropped; of two marks at one start the
        // later-listed names the track.
        ChapterCase{"untidy_marks_lose_no_audio",
                    {withChapters(file("b.m4b", 50), {{30, 35, "Three"},
                                                      {5, 10, "One"},
                                                      {12, 12, "Empty"},
                                                      {12, 25, "Two"},
                                                      {50, 60, "Beyond"},
                                                      {-1, 2, "Negative"}})},
                    "",
                    TrackNumberPosition::Before,
                    {{"01 Negative", "b.m4b", 0, 5},
                     {"02 One", "b.m4b", 5, 12},
                     {"03 Two", "b.m4b", 12, 30},
                     {"04 Three", "b.m4b", 30, 50}}},
        // Files follow the timeline order; a file without chapters is one
        // track; numbering and width run across all files.
        ChapterCase{"several_files_in_timeline_order",
                    {withChapters(file("a.m4b", 20), {{0, 10, "A1"}, {10, 20, "A2"}}),
                     file("plain.mp3", 7, {test::pause(3, 4)}),
                     withChapters(file("c.m4b", 10), {{0, 4, "C1"}, {4, 10, "C2"}})},
                    "Book",
                    TrackNumberPosition::Before,
                    {{"01 A1", "a.m4b", 0, 10},
                     {"02 A2", "a.m4b", 10, 20},
                     {"03 Book", "plain.mp3", 0, 7},
                     {"04 C1", "c.m4b", 0, 4},
                     {"05 C2", "c.m4b", 4, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without any chapters the result equals plain pause planning: a 1500-second file with a pause at
// 610–612 gives two tracks either way.
TEST(ChapterPlanning, WithoutChaptersOrMeasurementsThePausesDecideAsUsual) {
    TrackPlanInput input;
    input.files = {file("a.mp3", 1500, {pause(610, 612)})};
    input.cutAtChapters = true;
    TrackPlanInput byPauses = input;
    byPauses.cutAtChapters = false;
    EXPECT_EQ(planTracks(input).tracks, planTracks(byPauses).tracks);
    EXPECT_EQ(planTracks(input).tracks.size(), 2);

    input.files = {withChapters(file("a.m4b", 20), {{0, 10, "One"}, {10, 20, "Two"}}),
                   file("b.mp3", std::nullopt)};
    // One file with an unknown duration, or a failed analysis, leaves the plan empty even though
    // the other file has chapters.
    EXPECT_TRUE(planTracks(input).tracks.isEmpty()) << "a duration is still unknown";
    input.files[1].duration = 5;
    input.analysisFailed = true;
    EXPECT_TRUE(planTracks(input).tracks.isEmpty()) << "the analysis failed";
}

// Pauses at 5, 15 and 25 with a 10-second target would cut inside chapters, yet only the chapter
// cut at 20 is made.
TEST(ChapterPlanning, CutsAtChaptersAreNotMovedAndForcedCutsPlayNoPart) {
    TrackPlanInput input;
    input.files = {withChapters(file("a.m4b", 40, {pause(5, 6), pause(15, 16), pause(25, 26)}),
                                {{0, 20, "One"}, {20, 40, "Two"}})};
    input.targetTrackLengthSeconds = 10;
    input.cutAtChapters = true;
    input.forcedCutSeconds = {15.5};
    const TrackPlan plan = planTracks(input);
    ASSERT_EQ(plan.tracks.size(), 2);
    EXPECT_EQ(plan.tracks[1].sourceSegments[0].start, 20);
    ASSERT_EQ(plan.forcedCuts.size(), 1);
    // The forced cut at 15.5 is listed but gets no position, since chapters decide the cuts.
    EXPECT_FALSE(plan.forcedCuts[0].cutSeconds.has_value());
    // A chapter cut cannot be shifted to a neighbouring pause in either direction.
    EXPECT_FALSE(moveCutToPause(input, plan, 1, -1).has_value());
    EXPECT_FALSE(moveCutToPause(input, plan, 1, +1).has_value());
}

} // namespace
