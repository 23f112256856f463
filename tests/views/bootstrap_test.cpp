/*
 * Tests the UI start-up path and the notification cards it wires up. Each bootstrap test builds a
 * MainWindow with a views bridge, runs bootstrap to completion through runTask, then pumps events
 * until the window shows and the expected lines reach the shared ConsoleCapture buffer. That
 * buffer lives for the whole process, so each test takes a mark first and compares only the lines
 * after it. A function-local static collects what the log forwarder receives. Notification tests
 * log warnings and errors or call notify directly, then inspect the cards, their timers and the
 * area's visibility.
 */
#include "core/log.h"
#include "tests/support/run_task.h"
#include "tests/views/views_test_support.h"
#include "ui/engine/console_capture.h"
#include "ui/views/bootstrap.h"
#include "ui/views/main_frame.h"
#include "ui/views/main_window.h"
#include "ui/views/notifications.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::makeViewsBridge;
using tessaly::test::pumpUntil;

namespace {

// The lines the capture holds, from the mark on.
QStringList linesSince(int mark) {
    // Because the capture buffer is shared by every test in the process, earlier output is skipped
    // by slicing from the mark.
    return ConsoleCapture::shared().buffer().snapshot().mid(mark);
}

int captureMark() {
    // The mark is the buffer's current size, so the next appended line gets exactly this index.
    return ConsoleCapture::shared().buffer().size();
}

struct Forwarded {
    QList<QPair<LogLevel, QString>> lines;
};

Forwarded& forwarded() {
    // A function-local static lets the capture-free forwarder lambda record into one object; it
    // accumulates across tests and is never cleared, so checks use contains.
    static Forwarded value;
    return value;
}

// Every test here starts the UI layer as the application does; the capture
// is installed once for the process, with a forwarder standing in for the
// backend log.
void bootstrapInto(MainWindow& window, CommandBridge& bridge) {
    // Set again on every bootstrap; the forwarder receives the level and bare text, without the
    // bracketed prefix that capture lines carry.
    setLogForwarder([](LogLevel level, const QString& text) {
        forwarded().lines.append({level, text});
    });
    window.setSplashDuration(0);
    // runTask returns only once the bootstrap coroutine completes and rethrows its exception,
    // which is why the first test can still see the window hidden right afterwards.
    tessaly::test::runTask(bootstrap(window, bridge));
}

} // namespace

TEST(Bootstrap, LogsVersionAndFfmpegSourceRendersAndThenShowsTheWindow) {
    struct Case {
        std::optional<QString> override;
        QString line;
    };
    // The first case has no ffmpeg override and must log internal; the second passes a path
    // containing a space and must log external.
    const Case cases[] = {{std::nullopt, "[INFO] ffmpeg binary: internal"},
                          {QStringLiteral("/opt/ff mpeg"), "[INFO] ffmpeg binary: external"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        MainWindow window;
        auto bridge = makeViewsBridge(&window, c.override);
        const int mark = captureMark();
        bootstrapInto(window, *bridge);
        ASSERT_NE(window.frame(), nullptr);
        // The window is shown by the trigger after the render, not during it.
        EXPECT_FALSE(window.isVisible());
        ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
        ASSERT_TRUE(pumpUntil([&] { return linesSince(mark).contains(c.line); }));
        const QStringList lines = linesSince(mark);
        // Index 0 means the version line is the first line written after the mark.
        EXPECT_EQ(lines.indexOf("[INFO] app version: 1.0.9"), 0);
        EXPECT_TRUE(ConsoleCapture::shared().isInstalled());
        EXPECT_TRUE(forwarded().lines.contains(
            qMakePair(LogLevel::Info, QStringLiteral("app version: 1.0.9"))));
        EXPECT_FALSE(window.frame()->isInspectorOpen());
    }
}

TEST(Bootstrap, FailedShowIsLoggedAndAFrameFailureStillShowsTheWindow) {
    {
        MainWindow window;
        // The third argument makes the bridge's show step fail with that text, which must reach
        // the log as an ERROR line with the text appended.
        auto bridge = makeViewsBridge(&window, {}, QStringLiteral("no display"));
        const int mark = captureMark();
        bootstrapInto(window, *bridge);
        ASSERT_TRUE(pumpUntil([&] {
            return linesSince(mark).contains("[ERROR] Failed to show main window. no display");
        }));
    }
    {
        MainWindow window;
        // A throwing frame builder makes rendering fail; the window must fall back to its error
        // screen and still become visible.
        window.setFrameBuilder([](MainFrame&) { throw std::runtime_error("layout exploded"); });
        auto bridge = makeViewsBridge(&window);
        bootstrapInto(window, *bridge);
        ASSERT_NE(window.errorScreen(), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
        // Reload runs the whole bootstrap again in the same window.
        window.setFrameBuilder({});
        const int mark = captureMark();
        QTest::mouseClick(window.errorScreen()->reloadButton(), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return window.frame() != nullptr; }));
        ASSERT_TRUE(
            pumpUntil([&] { return linesSince(mark).contains("[INFO] app version: 1.0.9"); }));
    }
}

TEST(Notifications, EveryWarnAndErrorLineBecomesACardThatPausesUnderThePointer) {
    MainWindow window;
    auto bridge = makeViewsBridge(&window);
    bootstrapInto(window, *bridge);
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
    NotificationArea* area = window.frame()->notifications();
    const int before = area->cards().size();

    // The info line is logged but makes no card; only the warn and error lines add the two cards
    // counted below.
    logging::info(QStringLiteral("only in the log"));
    logging::warn(QStringLiteral("Failed to save logs: disk full"));
    logging::error(QStringLiteral("Error exporting tracks: ffmpeg failed"));
    // Cards that existed before this point are excluded by slicing from the earlier count.
    const auto cards = area->cards().mid(before);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->type(), NotificationType::Warning);
    EXPECT_EQ(cards[0]->description(), "Failed to save logs: disk full");
    EXPECT_EQ(cards[1]->type(), NotificationType::Error);
    EXPECT_EQ(cards[1]->description(), "Error exporting tracks: ffmpeg failed");
    EXPECT_TRUE(area->isVisible());

    // The display time stands still while the pointer is over the card.
    NotificationCard* card = cards[0];
    EXPECT_TRUE(card->isTimerRunning());
    // A synthetic enter event stands in for the pointer arriving over the card.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(card, &enter);
    EXPECT_FALSE(card->isTimerRunning());
    const int remaining = card->remainingMs();
    QTest::qWait(30);
    // An unchanged remaining time after 30 ms shows the countdown really paused, not only the
    // running flag.
    EXPECT_EQ(card->remainingMs(), remaining);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_TRUE(card->isTimerRunning());

    // The close button removes the card at once.
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !area->cards().contains(card); }));
    // Only the closed warning card goes; the error card stays, leaving one more card than before.
    EXPECT_EQ(area->cards().size(), before + 1);
}

TEST(Notifications, CardsCloseThemselvesAfterTheirTime) {
    // The display duration is a static setting shared by every area, so it is saved here and
    // restored at the end around the short 50 ms value.
    const int saved = NotificationArea::displayDuration();
    NotificationArea::setDisplayDuration(50);
    MainWindow window;
    window.setSplashDuration(0);
    window.renderFrame();
    window.show();
    QApplication::setActiveWindow(&window); // an inactive window keeps its cards
    window.notify({NotificationType::Warning, QStringLiteral("Title"), QStringLiteral("Text")});
    NotificationArea* area = window.frame()->notifications();
    EXPECT_EQ(area->cards().size(), 1);
    EXPECT_EQ(area->cards().first()->title(), "Title");
    ASSERT_TRUE(pumpUntil([&] { return area->cards().isEmpty(); }));
    // The area hides itself once its last card has closed.
    EXPECT_FALSE(area->isVisible());
    NotificationArea::setDisplayDuration(saved);
}

// Texts are shown as written (no markup), long ones are cut with the whole
// text as tooltip, and the display time waits while the window is inactive.
TEST(Notifications, PlainElidedAndPausedWhileTheWindowIsInactive) {
    MainWindow window;
    window.setSplashDuration(0);
    window.renderFrame();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(pumpUntil([&] { return window.isActiveWindow(); }));

    // The angle brackets would render as bold if the label interpreted rich text.
    const QString markup = QStringLiteral("Could not read <b>Chapter</b> 1.mp3");
    QStringList ffmpegLines;
    for (int i = 0; i < 40; ++i)
        ffmpegLines << QStringLiteral("  configuration line %1 of FFmpeg's banner").arg(i);
    // Forty newline-joined lines, far more than a card shows, force elision.
    const QString flood = ffmpegLines.join(QLatin1Char('\n'));
    NotificationCard* plain = window.notify({NotificationType::Error, {}, markup});
    NotificationCard* longOne = window.notify({NotificationType::Error, {}, flood});
    ASSERT_TRUE(plain && longOne);

    auto* plainLabel = plain->findChildren<QLabel*>().last();
    EXPECT_EQ(plainLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->description(), markup);
    // At most kNotificationLines lines remain, so at most that many minus one newlines, and the
    // ellipsis character marks the cut.
    EXPECT_LE(longOne->description().count(QLatin1Char('\n')), kNotificationLines - 1);
    EXPECT_TRUE(longOne->description().endsWith(QChar(0x2026)));
    EXPECT_LT(longOne->height(), window.height() / 2);
    // The last QLabel child is taken as the description label; its tooltip keeps the full uncut
    // text.
    EXPECT_EQ(longOne->findChildren<QLabel*>().last()->toolTip(), flood);
    EXPECT_EQ(plain->closeButton()->accessibleName(), "Close");

    EXPECT_TRUE(plain->isTimerRunning());
    QWidget elsewhere; // the person switched to another window
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    ASSERT_TRUE(pumpUntil([&] { return !window.isActiveWindow(); }));
    // Losing activation stops the timer; the wait below confirms it stays stopped rather than
    // restarting.
    EXPECT_FALSE(plain->isTimerRunning());
    QTest::qWait(30);
    EXPECT_FALSE(window.isActiveWindow());
    EXPECT_FALSE(plain->isTimerRunning());
    EXPECT_LE(plain->remainingMs(), NotificationArea::displayDuration());
    QApplication::setActiveWindow(&window);
    // Reactivating the window restarts the countdown.
    ASSERT_TRUE(pumpUntil([&] { return plain->isTimerRunning(); }));
}
