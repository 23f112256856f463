/*
 * Tests the pure track-length rules (snap, normalise, slider maximum, step, marks) and the
 * TrackLengthControl widget that shows them. The control reports through
 * trackDurationSecondsChanged(value, persist). Live drag reports are throttled and carry persist
 * false. A release, an exact entry, a key or a groove click commits once with persist true.
 * Reports records every emission with a QSignalSpy. The fixture starts each test at 600 seconds
 * with the control shown.
 */
#include "ui/views/panels/track_length_control.h"
#include "ui/views/panels/track_length_rules.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly::ui;
namespace tl = tessaly::ui::track_length;

namespace {

TEST(TrackLengthRules, SnapNormaliseAndRange) {
    struct Case {
        double in, snapped, normalised, maximum;
    };
    // Each row is input, snapped, normalised, maximum. For example, 34.9 snaps down to 10 while 35
    // snaps up to 60, and 4.4 normalises up to 10. 5000 lifts the maximum from 4200 to 5040, and
    // 7300 lifts it to 7320.
    const Case cases[] = {
        {20, 10, 20, 4200},       {34.9, 10, 35, 4200},     {35, 60, 35, 4200},
        {40, 60, 40, 4200},       {1000, 1020, 1000, 4200}, {5000, 4980, 5000, 5040},
        {7300, 7320, 7300, 7320}, {4.4, 10, 10, 4200},      {89.5, 60, 90, 4200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(tl::snap(c.in), c.snapped);
        EXPECT_EQ(tl::normalise(c.in), c.normalised);
        EXPECT_EQ(tl::sliderMaximumFor(c.in), c.maximum);
    }
}

TEST(TrackLengthRules, StepsInWholeMinutesWithinTheRange) {
    // The arguments are value, direction, minutes, maximum. 610 up one lands on 660, and 600 up
    // ten lands on 1200. 60 down one and 100 down ten both stop at 10, and 4180 up ten stops at
    // the 4200 maximum.
    EXPECT_EQ(tl::step(610, true, 1, 4200), 660);
    EXPECT_EQ(tl::step(600, true, 10, 4200), 1200);
    EXPECT_EQ(tl::step(60, false, 1, 4200), 10);
    EXPECT_EQ(tl::step(100, false, 10, 4200), 10);
    EXPECT_EQ(tl::step(4180, true, 10, 4200), 4200);
    EXPECT_EQ(tl::step(10, true, 1, 4200), 60);
}

TEST(TrackLengthRules, MarksThinOutAboveTwoHours) {
    // Three marks up to a 7200 maximum. At 7320 only the 3600 mark remains.
    EXPECT_EQ(tl::marksFor(4200).size(), 3);
    EXPECT_EQ(tl::marksFor(7200).size(), 3);
    ASSERT_EQ(tl::marksFor(7320).size(), 1);
    EXPECT_EQ(tl::marksFor(7320).first().value, 3600);
}

struct Reports {
    explicit Reports(TrackLengthControl& control)
        : spy(&control, &TrackLengthControl::trackDurationSecondsChanged) {}
    QSignalSpy spy;
    // (value, persist) of every report so far.
    QList<std::pair<double, bool>> all() const {
        QList<std::pair<double, bool>> out;
        // Signal argument 0 is the value and argument 1 the persist flag.
        for (const auto& args : spy)
            out.append({args[0].toDouble(), args[1].toBool()});
        return out;
    }
};

class TrackLengthControlTest : public ::testing::Test {
protected:
    TrackLengthControlTest() {
        // Starting value for every test. The maximum is 4200 here.
        control.setTrackDurationSeconds(600);
        control.show();
    }
    TrackLengthControl control;
};

TEST_F(TrackLengthControlTest, DraggingSnapsAndReleasingCommitsTheSnappedValue) {
    struct Case {
        double position, expected;
        const char* text;
    };
    // The drag shows the snapped value at once, and the release commits it. For example, 40
    // becomes 60 shown as "1m", and 1000 becomes 1020 shown as "17m".
    const Case cases[] = {{20, 10, "10s"}, {40, 60, "1m"}, {1000, 1020, "17m"}};
    for (const auto& [position, expected, text] : cases) {
        SCOPED_TRACE(position);
        Reports reports(control);
        control.dragTo(position);
        EXPECT_TRUE(control.isDragging());
        EXPECT_EQ(control.sliderValue(), expected);
        // Puts the slider handle where the drag left it, so the release reads that position and
        // commits its snapped value.
        control.slider()->setSliderPosition(int(position));
        control.release();
        EXPECT_FALSE(control.isDragging());
        ASSERT_FALSE(reports.all().isEmpty());
        EXPECT_EQ(reports.all().last(), std::make_pair(expected, true));
        EXPECT_EQ(control.valueText(), QString::fromUtf8(text));
    }
}

TEST_F(TrackLengthControlTest, LiveReportsAreThrottledToTheLatestValueAndNotPersisted) {
    Reports reports(control);
    // Three drags inside one throttle period give no report until the timer fires.
    control.dragTo(700);
    control.dragTo(900);
    control.dragTo(1300);
    EXPECT_TRUE(reports.all().isEmpty()) << "nothing before the throttle fires";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.spy.size() == 1; }, 2000));
    // A single live report carries only the last drag, 1300 snapped to 1320, with persist false.
    EXPECT_EQ(reports.all().first(), std::make_pair(1320.0, false));
    control.dragTo(2000);
    control.slider()->setSliderPosition(2000);
    control.release();
    // The release cancels the pending live report: only the commit follows.
    QTest::qWait(tl::kThrottleMs + 100);
    ASSERT_EQ(reports.all().size(), 2);
    // Two reports in all: the live one and the commit, 2000 snapped to 1980. The release dropped
    // the live report that was still waiting.
    EXPECT_EQ(reports.all().last(), std::make_pair(1980.0, true));
}

TEST_F(TrackLengthControlTest, TheRangeGrowsOnlyWithTheValueAndShrinksOnRelease) {
    control.openPopover();
    control.exactInput()->setText(QStringLiteral("5000"));
    control.submitExact();
    EXPECT_EQ(control.sliderValue(), 5000) << "an exact value is not snapped";
    // An exact 5000 lifts the maximum to 5040 and closes the popover.
    EXPECT_EQ(control.sliderMaximum(), 5040);
    EXPECT_FALSE(control.isPopoverOpen());

    control.dragTo(600);
    EXPECT_EQ(control.sliderMaximum(), 5040) << "a drag keeps the range";
    control.slider()->setSliderPosition(600);
    control.release();
    // The release at 600 brings the range back to 4200, with its three marks again.
    EXPECT_EQ(control.sliderMaximum(), 4200);
    EXPECT_EQ(control.markLabels().size(), 3);

    control.setTrackDurationSeconds(7300);
    EXPECT_EQ(control.sliderMaximum(), 7320);
    // 7300 lifts the maximum to 7320, and the marks thin to the single "1 hour" label.
    EXPECT_EQ(control.markLabels(), QStringList{QStringLiteral("1 hour")});
}

TEST_F(TrackLengthControlTest, ExactInputNormalisesOrRevertsAndClosingDiscardsTheDraft) {
    Reports reports(control);
    control.openPopover();
    EXPECT_EQ(control.exactInput()->text(), QStringLiteral("600"));
    // "5" is normalised up to 10 and committed: the one report this test expects.
    control.exactInput()->setText(QStringLiteral("5"));
    control.submitExact();
    EXPECT_EQ(control.sliderValue(), 10);

    control.openPopover();
    control.exactInput()->setText(QStringLiteral("abc"));
    control.submitExact();
    // Text that is not a number brings back the last committed value and reports nothing.
    EXPECT_EQ(control.exactInput()->text(), QStringLiteral("10")) << "the old number again";
    EXPECT_EQ(control.sliderValue(), 10);
    EXPECT_EQ(reports.spy.size(), 1);

    control.exactInput()->setText(QStringLiteral("900"));
    control.closePopover();
    EXPECT_EQ(control.sliderValue(), 10);
    // Closing the popover drops the typed 900 and resets the draft to the committed 10, with no
    // new report.
    EXPECT_EQ(control.draft(), QStringLiteral("10"));
    EXPECT_EQ(reports.spy.size(), 1);
}

TEST_F(TrackLengthControlTest, KeysStepAndCommit) {
    struct Case {
        double from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double to;
    };
    // Up and Down act like Right and Left, Shift or Page keys move ten minutes, and Home and End
    // jump to 10 and 4200. Ctrl or Alt with an arrow leaves the value alone, so those cases expect
    // no report.
    const Case cases[] = {
        {610, Qt::Key_Right, {}, 660},
        {600, Qt::Key_Right, Qt::ShiftModifier, 1200},
        {60, Qt::Key_Left, {}, 10},
        {100, Qt::Key_PageDown, {}, 10},
        {600, Qt::Key_End, {}, 4200},
        {600, Qt::Key_Home, {}, 10},
        {600, Qt::Key_PageUp, {}, 1200},
        {600, Qt::Key_Right, Qt::ControlModifier, 600},
        {600, Qt::Key_Left, Qt::AltModifier, 600},
        {610, Qt::Key_Up, {}, 660},
        {600, Qt::Key_Down, {}, 540},
        {600, Qt::Key_Up, Qt::ShiftModifier, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QTest::toString(c.key));
        control.setTrackDurationSeconds(c.from);
        Reports reports(control);
        QTest::keyClick(control.slider(), c.key, c.mods);
        EXPECT_EQ(control.sliderValue(), c.to);
        if (c.to == c.from) {
            EXPECT_TRUE(reports.all().isEmpty());
        } else {
            ASSERT_EQ(reports.all().size(), 1);
            EXPECT_EQ(reports.all().first(), std::make_pair(c.to, true));
        }
        // The settings echo the commit back.
        control.setTrackDurationSeconds(c.to);
    }
}

// A click on the groove pages by ten minutes like Page Up/Down and commits
// the paged value, not the one before the click.
TEST_F(TrackLengthControlTest, GrooveClickPagesAndCommits) {
    QSlider* slider = control.slider();
    const int middle = slider->height() / 2;
    struct Case {
        double from;
        int x;
        double to;
    };
    // A click near the right edge pages 600 up to 1200, and one near the left edge pages 1200 down
    // to 600.
    const Case cases[] = {{600, slider->width() - 2, 1200}, {1200, 2, 600}};
    for (const Case& c : cases) {
        control.setTrackDurationSeconds(c.from);
        Reports reports(control);
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(c.x, middle));
        // Lets the click's queued handling run before the value and report are read.
        QTest::qWait(10);
        EXPECT_EQ(control.sliderValue(), c.to) << c.from;
        ASSERT_EQ(reports.all().size(), 1) << c.from;
        EXPECT_EQ(reports.all().first(), std::make_pair(c.to, true));
        control.setTrackDurationSeconds(c.to);
    }
}

// Assistive technology reads the duration text the control shows.
TEST_F(TrackLengthControlTest, AccessibleValueIsTheDurationText) {
    for (double seconds : {600.0, 10.0, 3720.0}) {
        control.setTrackDurationSeconds(seconds);
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(control.slider());
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->role(), QAccessible::Slider);
        EXPECT_EQ(slider->text(QAccessible::Value), control.valueText()) << seconds;
        ASSERT_NE(slider->valueInterface(), nullptr);
        // The value interface gives raw seconds, while the Value text gives the shown duration
        // text.
        EXPECT_EQ(slider->valueInterface()->currentValue().toDouble(), seconds);
    }
}

} // namespace
