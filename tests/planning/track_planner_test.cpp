/*
 * Tests the track planner from its pure steps up to whole plans and the cache. Boundary selection
 * is checked with table cases that trace cut placement, the minimum tail and option validation.
 * Timeline tests cover fragment merging, pause clamping and mapping a timeline range back to
 * per-file segments. Whole-plan tests combine these with numbering and titles in both per-file and
 * spanning modes. The cache test checks that it recomputes only when an input changes and then
 * matches a fresh planTracks call.
 */
#include "ui/planning/track_planner.h"

#include "tests/planning/plan_test_support.h"

#include "core/failure.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;

namespace tessaly::ui {
void PrintTo(const TrackRange& range, std::ostream* os) {
    *os << "[" << range.start << ", " << range.end << "]";
}
void PrintTo(const SourceSegment& segment, std::ostream* os) {
    *os << segment.inputPath.toStdString() << " " << segment.start << "-" << segment.end;
}
} // namespace tessaly::ui

namespace {

using test::file;
using test::pause;

// Builds candidates whose duration is end minus start, so cases list only the pause bounds; e.g.
// {700, 702} gives duration 2.
QList<BoundaryCandidate> candidates(std::initializer_list<std::pair<double, double>> pairs) {
    QList<BoundaryCandidate> list;
    for (auto [start, end] : pairs)
        list.append({start, end, end - start});
    return list;
}

// Ranges compared with a tolerance far below any value the planner produces.
void expectRanges(const QList<TrackRange>& actual, const QList<TrackRange>& expected) {
    // The size check is fatal so the index loop never reads past either list; the printed actual
    // list helps when the counts differ.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << "range " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << "range " << i;
    }
}

void expectSegments(const QList<SourceSegment>& actual, const QList<SourceSegment>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].inputPath, expected[i].inputPath);
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << "segment " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << "segment " << i;
    }
}

// --- choosing the cuts ----------------------------------------------------

struct BoundaryCase {
    const char* name;
    QList<BoundaryCandidate> candidates;
    double target;
    double total;
    QList<TrackRange> expected;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class ChooseBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ChooseBoundaries, GivesTheExpectedRanges) {
    const BoundaryCase& c = GetParam();
    // The target doubles as minimumTrackLength and the total as the book length; the silence end
    // offset keeps its default, which the cases show to be 0.2 s.
    expectRanges(chooseTrackBoundaries(c.candidates, {c.target, c.total}), c.expected);
}

// The cases fit this rule: a pause is used when its start is at least one target past the previous
// cut, and the cut lands at max(start, end - 0.2). For example, 610–612 cuts at 611.8, so the next
// pause must start at 1211.8 or later and 1210 is skipped. A final piece that is too short is
// folded into the previous range: at target 600 a 60 s tail is kept and 59.4 s is dropped; at
// target 30, 30 s is kept and 29.4 s is dropped.
const BoundaryCase boundaryCases[] = {
    {"book_of_1500s_skips_early_pauses",
     candidates({{300, 301}, {610, 612}, {900, 900.8}, {1210, 1211}}),
     600,
     1500,
     {{0, 611.8}, {611.8, 1500}}},
    {"late_pause_dropped_for_minimum_tail",
     candidates({{300, 301}, {610, 612}, {900, 900.8}, {1460, 1461}}),
     600,
     1500,
     {{0, 611.8}, {611.8, 1500}}},
    {"no_pauses_is_one_range", {}, 600, 1500, {{0, 1500}}},
    {"pause_exactly_one_target_after_cut_is_used",
     candidates({{600, 601}}),
     600,
     1500,
     {{0, 600.8}, {600.8, 1500}}},
    {"pause_just_before_one_target_is_skipped",
     candidates({{599.999, 601}}),
     600,
     1500,
     {{0, 1500}}},
    {"tail_equal_to_minimum_is_kept",
     candidates({{940, 940.1}}),
     600,
     1000,
     {{0, 940}, {940, 1000}}},
    {"tail_shorter_than_minimum_is_dropped", candidates({{940.5, 940.6}}), 600, 1000, {{0, 1000}}},
    {"target_30_has_tail_30",
     candidates({{35, 35.1}, {70, 70.1}}),
     30,
     100,
     {{0, 35}, {35, 70}, {70, 100}}},
    {"target_30_drops_tail_below_30",
     candidates({{35, 35.1}, {70.5, 70.6}}),
     30,
     100,
     {{0, 35}, {35, 100}}},
    {"short_pause_cuts_at_its_start",
     candidates({{700, 700.1}}),
     600,
     1500,
     {{0, 700}, {700, 1500}}},
    {"long_pause_cuts_before_its_end",
     candidates({{700, 702}}),
     600,
     1500,
     {{0, 701.8}, {701.8, 1500}}},
    // The start of a pause is compared with the previous cut, not its end.
    {"next_track_measured_from_cut",
     candidates({{600, 610}, {1209.7, 1209.75}, {1209.9, 1210}}),
     600,
     2000,
     {{0, 609.8}, {609.8, 1209.9}, {1209.9, 2000}}},
    {"no_upper_limit_without_pauses", candidates({{100, 101}}), 600, 5000, {{0, 5000}}},
};

// The generator turns each case's name into the test name, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ChooseBoundaries, ::testing::ValuesIn(boundaryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseBoundariesValidation, RejectsInvalidOptionsOnlyWhenThereArePauses) {
    const auto some = candidates({{700, 701}});
    struct Case {
        double minimum;
        double offset;
        const char* message;
    } cases[] = {
        {-1, 0.2, "minimumTrackLength must be a non-negative number."},
        {NAN, 0.2, "minimumTrackLength must be a non-negative number."},
        {INFINITY, 0.2, "minimumTrackLength must be a non-negative number."},
        {600, -0.1, "silenceEndOffset must be a non-negative number."},
        {600, NAN, "silenceEndOffset must be a non-negative number."},
    };
    for (const Case& c : cases) {
        // Fields are minimum track length, total length and silence end offset, in that order.
        BoundaryOptions options{c.minimum, 1500, c.offset};
        try {
            chooseTrackBoundaries(some, options);
            ADD_FAILURE() << "no failure for " << c.minimum << "/" << c.offset;
        } catch (const tessaly::Failure& failure) {
            EXPECT_EQ(failure.message(), QString::fromUtf8(c.message));
        }
        // Without any pause there is nothing to validate.
        expectRanges(chooseTrackBoundaries({}, options), {{0, 1500}});
    }
}

// --- timeline candidates (tracks may span files) --------------------------

struct CandidateCase {
    const char* name;
    QList<AudioFileEntry> files;
    QList<BoundaryCandidate> expected;
};

void PrintTo(const CandidateCase& c, std::ostream* os) {
    *os << c.name;
}

class TimelineCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(TimelineCandidates, MergesAndFiltersFragments) {
    const CandidateCase& c = GetParam();
    // 0.5 is the minimum candidate length: joined fragments of 0.4 s are dropped while 0.4995 s
    // still counts, so the comparison allows a small tolerance below 0.5.
    const auto actual = collectTimelineCandidates(buildSourceTimeline(c.files), 0.5);
    ASSERT_EQ(actual.size(), c.expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].start, c.expected[i].start, 1e-9);
        EXPECT_NEAR(actual[i].end, c.expected[i].end, 1e-9);
        EXPECT_NEAR(actual[i].duration, c.expected[i].end - c.expected[i].start, 1e-9);
    }
}

// The fourth and fifth arguments of file act as a file's leading and trailing silence, as the
// merges show: a's trailing 0.3 and b's leading 0.4 join into 999.7–1000.4 across the boundary at
// 1000. The first file's leading silence and the last file's trailing silence do not count on
// their own, yet a leading 10.5 that overlaps the pause at 10–11 yields the single candidate 0–11.
// Pauses are clamped to their file and shifted by its start (b's 10–12 becomes 110–112). They are
// also sorted, and merged when they overlap or touch.
const CandidateCase candidateCases[] = {
    {"fragments_across_boundary_merge",
     {file("a", 1000, {}, {}, 0.3), file("b", 500, {}, 0.4)},
     candidates({{999.7, 1000.4}})},
    {"fragments_of_0_4_are_too_short", {file("a", 1000, {}, {}, 0.3), file("b", 500, {}, 0.1)}, {}},
    {"fragments_of_0_4995_count_within_tolerance",
     {file("a", 1000, {}, {}, 0.3), file("b", 500, {}, 0.1995)},
     candidates({{999.7, 1000.1995}})},
    {"long_edge_fragments_of_the_book_never_count",
     {file("a", 1000, {}, 30), file("b", 500, {}, {}, 40)},
     {}},
    {"fragment_joins_a_pause_of_its_own_file",
     {file("a", 100, {pause(10, 11)}, 10.5)},
     candidates({{0, 11}})},
    {"detected_pauses_are_clamped_and_shifted",
     {file("a", 100, {pause(-5, 2), pause(99, 120)}), file("b", 50, {pause(10, 12)})},
     candidates({{0, 2}, {99, 100}, {110, 112}})},
    {"malformed_pauses_are_dropped",
     {file("a", 100, {pause(NAN, 2), pause(50, 40), pause(200, 300), pause(30, 30)})},
     {}},
    {"unsorted_pauses_are_sorted_and_overlaps_merged",
     {file("a", 100, {pause(50, 52), pause(20, 21), pause(51, 55), pause(21, 22)})},
     candidates({{20, 22}, {50, 55}})},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimelineCandidates, ::testing::ValuesIn(candidateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- mapping and the timeline ---------------------------------------------

TEST(SourceTimelineTest, StopsAtTheFirstFileWithoutUsableDuration) {
    // b's zero duration ends the timeline, so c is not placed even though its duration is known,
    // and no total is given.
    const auto timeline = buildSourceTimeline({file("a", 10), file("b", 0), file("c", 5)});
    EXPECT_FALSE(timeline.includesAllFiles);
    EXPECT_FALSE(timeline.totalDurationSeconds);
    ASSERT_EQ(timeline.entries.size(), 1);

    const auto full = buildSourceTimeline({file("a", 10), file("b", 20.5), file("c", 5)});
    ASSERT_TRUE(full.includesAllFiles);
    EXPECT_DOUBLE_EQ(*full.totalDurationSeconds, 35.5);
    EXPECT_DOUBLE_EQ(full.entries[2].start, 30.5);
    EXPECT_DOUBLE_EQ(full.entries[2].end, 35.5);
}

TEST(MapRangeToSegmentsTest, SplitsAtFileBoundariesAndSkipsEmptyPieces) {
    // Entries cover a 0–10, b 10–30 and c 30–35 on the timeline.
    const auto entries = buildSourceTimeline({file("a", 10), file("b", 20), file("c", 5)}).entries;
    // 5–32 spans all three files; each piece is given in its own file's seconds, so c's part is
    // 0–2.
    expectSegments(mapRangeToSegments({5, 32}, entries), {{"a", 5, 10}, {"b", 0, 20}, {"c", 0, 2}});
    // 10–30 touches a and c only at single points, and those zero-length pieces are left out.
    expectSegments(mapRangeToSegments({10, 30}, entries), {{"b", 0, 20}});
    // Parts of a range outside the timeline are clipped: -3 starts at 0, and 50 stops at c's end.
    expectSegments(mapRangeToSegments({-3, 4}, entries), {{"a", 0, 4}});
    expectSegments(mapRangeToSegments({30, 50}, entries), {{"c", 0, 5}});
    EXPECT_TRUE(mapRangeToSegments({7, 7}, entries).isEmpty());
    EXPECT_TRUE(mapRangeToSegments({9, 3}, entries).isEmpty());
}

// --- whole plans ----------------------------------------------------------

TrackPlanInput input(QList<AudioFileEntry> files, bool separate, QString title = {}) {
    // Other plan inputs keep their defaults; the cuts at x.8 below show a 600 s target.
    TrackPlanInput in;
    in.files = std::move(files);
    in.deriveTracksSeparatelyForEachFile = separate;
    in.title = std::move(title);
    return in;
}

TEST(PlanTracksTest, GivesNothingUntilEveryDurationIsKnownOrAfterAFailure) {
    for (bool separate : {true, false}) {
        EXPECT_TRUE(planTracks(input({}, separate)).tracks.isEmpty());
        const auto lastUnknown =
            planTracks(input({file("a", 100), file("b", std::nullopt)}, separate));
        EXPECT_TRUE(lastUnknown.tracks.isEmpty());
        EXPECT_FALSE(lastUnknown.totalDurationSeconds);
        auto failed = input({file("a", 100), file("b", 50)}, separate);
        failed.analysisFailed = true;
        const auto plan = planTracks(failed);
        EXPECT_TRUE(plan.tracks.isEmpty());
        // After a failed analysis the total (100 + 50) is still reported even though no tracks
        // are; value_or(-1) makes a missing total fail the check.
        EXPECT_DOUBLE_EQ(plan.totalDurationSeconds.value_or(-1), 150);
    }
}

TEST(PlanTracksTest, EachFileStartsANewTrackWithContinuousNumbers) {
    const QList<AudioFileEntry> files = {
        file("a.mp3", 1500,
             {pause(300, 301), pause(610, 612), pause(900, 900.8), pause(1210, 1211)}, 30, 30),
        file("b.mp3", 200, {pause(100, 101)}),
        file("c.mp3", 700, {}),
    };
    // a splits as in the first boundary case, and its 30 s edge silences are ignored. b's only
    // pause, at 100, comes before one target, and c has no pauses, so there are four tracks. The
    // title is trimmed at both ends but keeps its inner double space.
    const TrackPlan plan = planTracks(input(files, true, "  My  Book "));
    ASSERT_EQ(plan.tracks.size(), 4);
    const QStringList titles = {"01 My  Book", "02 My  Book", "03 My  Book", "04 My  Book"};
    const QList<SourceSegment> segments = {
        {"a.mp3", 0, 611.8}, {"a.mp3", 611.8, 1500}, {"b.mp3", 0, 200}, {"c.mp3", 0, 700}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(plan.tracks[i].trackNumber, i + 1);
        EXPECT_EQ(plan.tracks[i].title, titles[i]);
        expectSegments(plan.tracks[i].sourceSegments, {segments[i]});
    }
    // 1500 - 611.8 = 888.2.
    EXPECT_NEAR(trackDurationSeconds(plan.tracks[1]), 888.2, 1e-9);
    EXPECT_DOUBLE_EQ(*plan.totalDurationSeconds, 2400);
}

TEST(PlanTracksTest, SpanningTracksCutInsideAPauseMadeOfTwoFilesFragments) {
    const QList<AudioFileEntry> files = {file("A", 1000, {}, {}, 0.3), file("B", 500, {}, 0.4)};
    // The joined fragments form the pause 999.7–1000.4, which is cut at 1000.4 - 0.2 = 1000.2,
    // that is, second 0.2 of B.
    const TrackPlan plan = planTracks(input(files, false));
    ASSERT_EQ(plan.tracks.size(), 2);
    expectSegments(plan.tracks[0].sourceSegments, {{"A", 0, 1000}, {"B", 0, 0.2}});
    expectSegments(plan.tracks[1].sourceSegments, {{"B", 0.2, 500}});
    EXPECT_NEAR(trackDurationSeconds(plan.tracks[0]), 1000.2, 1e-9);

    // The same files planned one by one ignore the fragments.
    const TrackPlan separate = planTracks(input(files, true));
    ASSERT_EQ(separate.tracks.size(), 2);
    expectSegments(separate.tracks[0].sourceSegments, {{"A", 0, 1000}});
    expectSegments(separate.tracks[1].sourceSegments, {{"B", 0, 500}});
}

TEST(PlanTracksTest, SpanningJoinsShortFilesAndCoversAllWithoutPauses) {
    const TrackPlan joined =
        planTracks(input({file("a", 100), file("b", 100), file("c", 100)}, false));
    ASSERT_EQ(joined.tracks.size(), 1);
    expectSegments(joined.tracks[0].sourceSegments, {{"a", 0, 100}, {"b", 0, 100}, {"c", 0, 100}});

    // b's pause at 250 sits at 650 on the timeline, the first pause start at least 600 after 0.
    // Its cut at 651.8 is second 251.8 of b, and the 248.2 s tail (148.2 of b plus c's 100) is
    // long enough to keep. a's pause at 10 is too early to use.
    const TrackPlan split = planTracks(
        input({file("a", 400, {pause(10, 11)}), file("b", 400, {pause(250, 252)}), file("c", 100)},
              false));
    ASSERT_EQ(split.tracks.size(), 2);
    expectSegments(split.tracks[0].sourceSegments, {{"a", 0, 400}, {"b", 0, 251.8}});
    expectSegments(split.tracks[1].sourceSegments, {{"b", 251.8, 400}, {"c", 0, 100}});
}

struct TitleCase {
    const char* name;
    int count;
    QString title;
    TrackNumberPosition position;
    QString first;
    QString last;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class Numbering : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Numbering, PadsNumbersAndPlacesTheTitle) {
    const TitleCase& c = GetParam();
    QList<QList<SourceSegment>> lists(c.count, {SourceSegment{"a", 0, 1}});
    const auto tracks = numberTracks(lists, c.title, c.position);
    ASSERT_EQ(tracks.size(), c.count);
    EXPECT_EQ(tracks.first().title, c.first);
    EXPECT_EQ(tracks.last().title, c.last);
    EXPECT_EQ(tracks.last().trackNumber, c.count);
}

// The number's width is the digit count of the track count, but at least two (99 gives 2, 100
// gives 3, 1000 gives 4). Before puts the number first and After puts it last, joined by one
// space; an empty title leaves the bare number.
const TitleCase titleCases[] = {
    {"after_12", 12, "My Book", TrackNumberPosition::After, "My Book 01", "My Book 12"},
    {"before_100", 100, "My Book", TrackNumberPosition::Before, "001 My Book", "100 My Book"},
    {"empty_3", 3, "", TrackNumberPosition::Before, "01", "03"},
    {"empty_after_3", 3, "", TrackNumberPosition::After, "01", "03"},
    {"width_99", 99, "", TrackNumberPosition::Before, "01", "99"},
    {"width_100", 100, "", TrackNumberPosition::After, "001", "100"},
    {"width_1000", 1000, "X", TrackNumberPosition::After, "X 0001", "X 1000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Numbering, ::testing::ValuesIn(titleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlanTracksTest, BlankTitleCountsAsEmpty) {
    // A title of only spaces trims to empty, so the titles are bare numbers.
    const TrackPlan plan = planTracks(input({file("a", 10), file("b", 10)}, true, "   "));
    ASSERT_EQ(plan.tracks.size(), 2);
    EXPECT_EQ(plan.tracks[0].title, "01");
    EXPECT_EQ(plan.tracks[1].title, "02");
}

} // namespace

namespace {

TEST(TrackPlanCacheTest, RecomputesOnlyWhenAnInputChanges) {
    TrackPlanCache cache;
    // One 800 s file: the pause at 650 gives a cut at 650.8 and a 149.2 s tail, so two tracks.
    TrackPlanInput in = input({file("a", 800, {pause(650, 651)})}, true, "Book");
    EXPECT_TRUE(cache.update(in));
    EXPECT_EQ(cache.plan().tracks.size(), 2);
    EXPECT_FALSE(cache.update(in));

    in.files[0].silenceIntervals.clear(); // new analysis results of a file
    EXPECT_TRUE(cache.update(in));
    EXPECT_EQ(cache.plan().tracks.size(), 1);
    in.trackNumberPosition = TrackNumberPosition::After;
    EXPECT_TRUE(cache.update(in));
    EXPECT_EQ(cache.plan().tracks[0].title, "Book 01");
    // After several updates, the cached plan still equals one computed directly from the same
    // input.
    EXPECT_EQ(cache.plan(), planTracks(in));
}

} // namespace
