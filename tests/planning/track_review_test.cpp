/*
 * Tests the review data and forced cuts of track plans on small synthetic books. A plan carries
 * one review per track, with its timeline range and whether it starts at a forced cut. It also
 * carries one forced-cut record per request, giving where that request landed, if anywhere.
 * moveCutToPause shifts one track's starting cut to a neighbouring pause and returns a forced cut
 * list; the tests plan again with that list and check the shifted tracks.
 */
#include "ui/planning/track_planner.h"

#include "tests/planning/plan_test_support.h"

#include <gtest/gtest.h>

using namespace tessaly::ui;
using test::file;
using test::pause;

namespace {

// A 50-minute file with a one-second pause every 100 s.
AudioFileEntry evenlyPaused() {
    QList<SilenceInterval> pauses;
    // Pauses start at 100, 200, up to 2900 s. With a 600 s target the automatic cuts fall at
    // 600.8, 1300.8, 2000.8 and 2700.8, since each next pause must start at least 600 s after the
    // previous cut.
    for (int k = 1; k < 30; ++k)
        pauses.append(pause(k * 100, k * 100 + 1));
    return file("book.mp3", 3000, pauses);
}

TrackPlanInput planInput(QList<AudioFileEntry> files, bool separate, QList<double> forced = {}) {
    TrackPlanInput input;
    input.files = std::move(files);
    input.deriveTracksSeparatelyForEachFile = separate;
    // A fixed 600 s target makes the expected cut positions independent of other defaults.
    input.targetTrackLengthSeconds = 600;
    input.forcedCutSeconds = std::move(forced);
    return input;
}

struct ExpectedTrack {
    double start;
    double end;
    bool forced;
};

void expectTracks(const TrackPlan& plan, const QList<ExpectedTrack>& expected) {
    ASSERT_EQ(plan.tracks.size(), expected.size());
    // Reviews and tracks run in parallel, one review per track.
    ASSERT_EQ(plan.reviews.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "track " << i + 1);
        EXPECT_NEAR(plan.reviews[i].timelineStart, expected[i].start, 1e-9);
        EXPECT_NEAR(plan.reviews[i].timelineEnd, expected[i].end, 1e-9);
        EXPECT_EQ(plan.reviews[i].startsAtForcedCut, expected[i].forced);
        EXPECT_NEAR(trackDurationSeconds(plan.tracks[i]), expected[i].end - expected[i].start,
                    1e-9);
    }
}

struct ForcedCase {
    const char* name;
    QList<double> forced;
    QList<ExpectedTrack> tracks;
    // One expected landing per request, in request order; nullopt when no pause was found.
    QList<std::optional<double>> placements;
};

class ForcedCuts : public testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedCuts, ReplanFromEachForcedCut) {
    // With a single file, the per-file and spanning modes must give the same plan.
    for (bool separate : {true, false}) {
        SCOPED_TRACE(separate ? "each file starts a track" : "tracks span files");
        const TrackPlan plan = planTracks(planInput({evenlyPaused()}, separate, GetParam().forced));
        expectTracks(plan, GetParam().tracks);
        ASSERT_EQ(plan.forcedCuts.size(), GetParam().placements.size());
        for (qsizetype i = 0; i < plan.forcedCuts.size(); ++i) {
            // forcedCuts stay in the order requested, not timeline order: {420, 250} lands at
            // {400.8, 200.8}.
            EXPECT_EQ(plan.forcedCuts[i].requestedSeconds, GetParam().forced[i]);
            ASSERT_EQ(plan.forcedCuts[i].cutSeconds.has_value(),
                      GetParam().placements[i].has_value());
            if (GetParam().placements[i]) {
                EXPECT_NEAR(*plan.forcedCuts[i].cutSeconds, *GetParam().placements[i], 1e-9);
            }
        }
    }
}

// In "one", 1000 lands on the pause at 1000–1001, and 0–1000.8 is expected as one track rather
// than being cut at 600.8. The automatic rule then resumes from 1000.8, where the next pause must
// start at 1600.8 or later, giving the pause at 1700.
const ForcedCase forcedCases[] = {
    {"none",
     {},
     {{0, 600.8, false},
      {600.8, 1300.8, false},
      {1300.8, 2000.8, false},
      {2000.8, 2700.8, false},
      {2700.8, 3000, false}},
     {}},
    // Tracks before a forced cut still reach the target; after it the usual
    // rule starts again from the forced cut.
    {"one",
     {1000},
     {{0, 1000.8, false}, {1000.8, 1700.8, true}, {1700.8, 2400.8, false}, {2400.8, 3000, false}},
     {1000.8}},
    // Two forced cuts inside what was the first track, given out of order;
    // 250 lies nearer the pause at 200 than the one at 300.
    {"two in one track",
     {420, 250},
     {{0, 200.8, false},
      {200.8, 400.8, true},
      {400.8, 1100.8, true},
      {1100.8, 1800.8, false},
      {1800.8, 2500.8, false},
      {2500.8, 3000, false}},
     {400.8, 200.8}},
    // A cut that falls on an automatic one changes nothing but its mark.
    {"on an automatic cut",
     {600.5},
     {{0, 600.8, false},
      {600.8, 1300.8, true},
      {1300.8, 2000.8, false},
      {2000.8, 2700.8, false},
      {2700.8, 3000, false}},
     {600.8}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForcedCuts, testing::ValuesIn(forcedCases), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may not contain spaces, so spaces in the case names become underscores.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(ForcedCutsTest, LandInTheNearestPauseHoweverFarOrNowhere) {
    const auto far = planTracks(
        planInput({file("a", 3000, {pause(100, 101), pause(2800, 2801)})}, false, {1500}));
    // 1500 is nearer the pause at 2800 (1300 away) than the one at 100 (about 1400 away), and the
    // forced cut lands there even though it is far from the request.
    expectTracks(far, {{0, 2800.8, false}, {2800.8, 3000, true}});

    const auto nowhere = planTracks(planInput({file("a", 3000)}, false, {1500}));
    expectTracks(nowhere, {{0, 3000, false}});
    ASSERT_EQ(nowhere.forcedCuts.size(), 1);
    // Without any pause the request stays unplaced, and the plan is the single automatic track.
    EXPECT_FALSE(nowhere.forcedCuts[0].cutSeconds);
}

TEST(ForcedCutsTest, StayInTheirOwnFileWhenEachFileStartsATrack) {
    // 1010 on the timeline is second 10 of b: a's pause ending at 991 is
    // nearer, but a cut there would move into another file.
    const QList<AudioFileEntry> files = {file("a", 1000, {pause(990, 991)}),
                                         file("b", 1000, {pause(30, 31), pause(700, 701)})};
    const auto plan = planTracks(planInput(files, true, {1010}));
    // a stays one track because its pause at 990 would leave a 9.2 s tail. b's pause at 30 gives
    // 1030.8, and the rule from there cuts at 1700.8.
    expectTracks(
        plan,
        {{0, 1000, false}, {1000, 1030.8, false}, {1030.8, 1700.8, true}, {1700.8, 2000, false}});
    EXPECT_EQ(plan.tracks[2].sourceSegments.first().inputPath, "b");
    EXPECT_NEAR(plan.tracks[2].sourceSegments.first().start, 30.8, 1e-9);
}

TEST(ForcedCutsTest, MayUseAPauseJoinedAcrossAFileBoundaryWhenTracksSpan) {
    const QList<AudioFileEntry> files = {file("a", 1000, {}, {}, 0.3),
                                         file("b", 1000, {pause(300, 301)}, 0.4)};
    const auto plan = planTracks(planInput(files, false, {995}));
    // 995 lands in the pause joined from a's trailing 0.3 and b's leading 0.4 (999.7–1000.4), cut
    // at 1000.2. b's own pause, at 1300 on the timeline, is then too close for another cut.
    expectTracks(plan, {{0, 1000.2, false}, {1000.2, 2000, true}});
    ASSERT_EQ(plan.tracks[0].sourceSegments.size(), 2);
    EXPECT_NEAR(plan.tracks[0].sourceSegments[1].end, 0.2, 1e-9);
}

TEST(TrackReviewTest, MeasuresHowLongATrackWaitedForAPause) {
    const auto plan =
        planTracks(planInput({file("a", 3000, {pause(100, 101), pause(2000, 2001)})}, false));
    ASSERT_EQ(plan.reviews.size(), 2);
    // Target reached at 600; the next pause came at 2000.
    EXPECT_NEAR(plan.reviews[0].secondsPastTargetWithoutPause, 1400, 1e-9);
    // The longest stretch runs from the end of the pause at 101 to the next pause start at 2000.
    EXPECT_NEAR(plan.reviews[0].longestStretchWithoutPauseSeconds, 1899, 1e-9);
    EXPECT_TRUE(plan.reviews[0].runsLong);
    // The last track has no pause after its target at all.
    EXPECT_NEAR(plan.reviews[1].secondsPastTargetWithoutPause, 399.2, 1e-9);
    // It runs from the pause end at 2001 to the file end at 3000.
    EXPECT_NEAR(plan.reviews[1].longestStretchWithoutPauseSeconds, 999, 1e-9);
    EXPECT_TRUE(plan.reviews[1].runsLong);

    // Pauses every 30 s: no track waits long for one.
    QList<SilenceInterval> dense;
    for (int k = 1; k < 100; ++k)
        dense.append(pause(k * 30, k * 30 + 1));
    const auto even = planTracks(planInput({file("a", 3000, dense)}, true));
    ASSERT_GT(even.reviews.size(), 3);
    for (const TrackReview& review : even.reviews) {
        EXPECT_FALSE(review.runsLong);
        EXPECT_LT(review.secondsPastTargetWithoutPause, 30);
        EXPECT_LE(review.longestStretchWithoutPauseSeconds,
                  30); // 29 between pauses, 30 before the first
    }

    // Waiting less than a minute past a 10-minute target is no long track.
    const auto shortWait =
        planTracks(planInput({file("a", 1500, {pause(650, 651), pause(1300, 1301)})}, false));
    EXPECT_NEAR(shortWait.reviews[0].secondsPastTargetWithoutPause, 50, 1e-9);
    EXPECT_FALSE(shortWait.reviews[0].runsLong);
}

TEST(MoveCutTest, MovesOneCutAndKeepsTheCutsBeforeIt) {
    const TrackPlanInput input = planInput({evenlyPaused()}, false);
    const TrackPlan plan = planTracks(input);

    // Track 2 starts at the automatic cut 1300.8; -1 asks for the previous pause (1200) and +1 for
    // the next (1400).
    const auto earlier = moveCutToPause(input, plan, 2, -1);
    ASSERT_TRUE(earlier);
    TrackPlanInput moved = input;
    moved.forcedCutSeconds = earlier->forcedCutSeconds;
    EXPECT_NEAR(earlier->landedSeconds, 1200.8, 1e-9);
    // The cut at 600.8, before the moved one, comes back marked forced, so it is pinned in the new
    // input; cuts after 1200.8 are planned afresh.
    expectTracks(planTracks(moved), {{0, 600.8, false},
                                     {600.8, 1200.8, true},
                                     {1200.8, 1900.8, true},
                                     {1900.8, 2600.8, false},
                                     {2600.8, 3000, false}});

    const auto later = moveCutToPause(input, plan, 2, +1);
    ASSERT_TRUE(later);
    moved.forcedCutSeconds = later->forcedCutSeconds;
    const TrackPlan movedPlan = planTracks(moved);
    expectTracks(movedPlan, {{0, 600.8, false},
                             {600.8, 1400.8, true},
                             {1400.8, 2100.8, true},
                             {2100.8, 2800.8, false},
                             {2800.8, 3000, false}});

    // Moving the moved cut back drops its old place.
    const auto back = moveCutToPause(moved, movedPlan, 2, -1);
    ASSERT_TRUE(back);
    moved.forcedCutSeconds = back->forcedCutSeconds;
    EXPECT_EQ(planTracks(moved).tracks.size(), 5);
    // Only 1300.8 is requested for track 2 now; the 1400.8 request from the previous move is gone,
    // otherwise there would be six tracks.
    EXPECT_NEAR(planTracks(moved).reviews[2].timelineStart, 1300.8, 1e-9);
}

TEST(MoveCutTest, HasNoMoveAtTheStartOfTheBookOrOfAFileOrPastTheNeighbours) {
    const TrackPlanInput input =
        planInput({evenlyPaused(), file("b", 1000, {pause(650, 651)})}, true);
    const TrackPlan plan = planTracks(input);
    // Five tracks come from the 3000 s book and two from b, which is cut at 650.8 on its pause.
    ASSERT_EQ(plan.tracks.size(), 7);
    EXPECT_FALSE(moveCutToPause(input, plan, 0, -1));
    EXPECT_FALSE(moveCutToPause(input, plan, 5, -1)); // b's first track
    // b's only cut has no other pause of b on either side.
    EXPECT_FALSE(moveCutToPause(input, plan, 6, -1));
    EXPECT_FALSE(moveCutToPause(input, plan, 6, +1));
    // Index 7 is past the last track and also gives no move.
    EXPECT_FALSE(moveCutToPause(input, plan, 7, +1));
}

} // namespace
