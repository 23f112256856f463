/*
 * Tests the main window's view layer under a running QApplication: the theme controller following
 * or overriding the application palette, the frame's layout on each side of the medium breakpoint,
 * the error boundary that swaps the frame for an error screen when building or painting throws a
 * Failure, the splash overlay, and Qt's own translations. Each test builds its own MainWindow and
 * drives it through public setters and real events. Where layout, painting or timers run later,
 * the test waits on the event loop with pumpUntil. Tests that change the application palette put
 * the original back at the end, so later tests start from it.
 */
#include "core/failure.h"
#include "core/log.h"
#include "tests/views/views_test_support.h"
#include "ui/i18n/qt_translations.h"
#include "ui/views/error_screen.h"
#include "ui/views/main_frame.h"
#include "ui/views/main_window.h"
#include "ui/views/notifications.h"
#include "ui/views/splash.h"
#include "ui/views/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::pumpUntil;

namespace {

// Only Window and WindowText are set on a default palette, and the theme tests vary just these two
// roles: a white window with black text is expected to give Light, and 0x202020 under 0xeeeeee to
// give Dark.
QPalette systemPalette(QColor window, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// Collects log lines while alive (the sink in place before is put back).
struct LogLines {
    LogLines() {
        // setSink hands back the sink it replaces, which is kept so the destructor can put it
        // back; the lambda captures this, so the object must stay where it was built while its
        // sink is installed.
        previous = logging::setSink([this](LogLevel level, const QString& text) {
            lines.append({level, text});
        });
    }
    ~LogLines() { logging::setSink(std::move(previous)); }
    // Each entry pairs the level with the full text, in the order the sink received them.
    QList<QPair<LogLevel, QString>> lines;
    LogSink previous;
};

// A panel whose paint fails, as a rendering fault in a real panel would.
class FailingPanel : public QWidget {
public:
    // The object name shows up in the widget path that the error boundary writes to the log, which
    // the painting test checks.
    FailingPanel() { setObjectName(QStringLiteral("failingPanel")); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The throw runs inside guardRender on every paint, so nothing fails until the panel is
        // actually painted after the window is shown.
        guardRender(this, [] { throw Failure(QStringLiteral("track row lost its model")); });
    }
};

} // namespace

TEST(Theme, FollowsTheApplicationPaletteAndReactsToItsChanges) {
    const QPalette original = QApplication::palette();
    QApplication::setPalette(systemPalette(Qt::white, Qt::black));
    MainWindow window;
    ThemeController* theme = window.theme();
    // Clearing any forced mode makes the controller follow the palette; this runs before the spy
    // exists, so it is not counted in changed.
    theme->setForcedMode(std::nullopt);
    QSignalSpy changed(theme, &ThemeController::changed);

    EXPECT_EQ(theme->mode(), ColorMode::Light);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xeef2f5));
    EXPECT_EQ(window.palette().color(QPalette::Base), QColor(0xffffff));

    // The system turns dark: window darker than its text.
    QApplication::setPalette(systemPalette(QColor(0x202020), QColor(0xeeeeee)));
    // Processing events lets the palette change reach the theme before the checks.
    QApplication::processEvents();
    EXPECT_EQ(theme->mode(), ColorMode::Dark);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x1f2328));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(0xf6f6f6));
    EXPECT_EQ(window.palette().color(QPalette::Base), QColor(0x1c1f24));
    EXPECT_TRUE(window.styleSheet().contains(QStringLiteral("#1c1f24")));

    // A change that keeps the mode does not re-apply anything.
    QApplication::setPalette(systemPalette(QColor(0x101010), QColor(0xffffff)));
    QApplication::processEvents();
    QApplication::setPalette(systemPalette(Qt::white, Qt::black));
    QApplication::processEvents();
    EXPECT_EQ(theme->mode(), ColorMode::Light);
    // The switch to 0x101010 keeps the dark mode and emits nothing, so the count is one for
    // turning dark plus one for turning light again.
    EXPECT_EQ(changed.count(), 2); // dark, then light again
    // Restoring the palette keeps this test's change from leaking into later tests.
    QApplication::setPalette(original);
}

TEST(Theme, ForcedModeWinsOverTheSystem) {
    const QPalette original = QApplication::palette();
    QApplication::setPalette(systemPalette(Qt::white, Qt::black));
    MainWindow window;
    // A forced mode ignores the palette: the window stays dark even under a light palette, and
    // clearing the forced mode falls back to the palette's Light.
    window.theme()->setForcedMode(ColorMode::Dark);
    EXPECT_EQ(window.theme()->mode(), ColorMode::Dark);
    QApplication::setPalette(systemPalette(Qt::white, QColor(0x111111)));
    QApplication::processEvents();
    EXPECT_EQ(window.theme()->mode(), ColorMode::Dark);
    window.theme()->setForcedMode(std::nullopt);
    EXPECT_EQ(window.theme()->mode(), ColorMode::Light);
    QApplication::setPalette(original);
}

TEST(MainFrame, BreakpointDecidesColumnsPaddingInspectorHeightAndNotificationWidth) {
    struct Case {
        int width;
        bool twoColumns;
        int padding;
        int inspectorHeight;
        int notificationWidth;
    };
    // Widths 768 and 767 sit on either side of kMediumBreakpoint; below it the card spans the
    // frame minus twice the 12-pixel inset, for example 767 - 24 = 743.
    const Case cases[] = {
        {1100, true, 16, 280, NotificationArea::kSmallWidth},
        {768, true, 16, 280, NotificationArea::kSmallWidth},
        {767, false, 12, 220, 767 - 24},
        {480, false, 12, 220, 480 - 24},
    };
    MainWindow window;
    window.setSplashDuration(0);
    window.setInspectorFactory([] { return new QWidget; });
    ASSERT_TRUE(window.renderFrame());
    MainFrame* frame = window.frame();
    frame->setInspectorOpen(true);
    // One warning card exists for the whole loop, so each width checks the same card's size and
    // position.
    window.notify({NotificationType::Warning, {}, QStringLiteral("Disk almost full")});
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Clearing the minimum size lets the window shrink to the narrow widths instead of being
        // held at a larger minimum.
        window.setMinimumSize(0, 0);
        window.resize(c.width, 700);
        // The resize takes effect through the event loop, so the test waits until the frame
        // reports the requested width before measuring.
        pumpUntil([&] { return frame->width() == c.width; });
        ASSERT_EQ(frame->width(), c.width);
        QApplication::processEvents();
        EXPECT_EQ(frame->isMedium(), c.width >= MainFrame::kMediumBreakpoint);
        EXPECT_EQ(frame->hasTwoColumns(), c.twoColumns);
        const QRect audio = frame->audioPanel()->geometry();
        const QRect tracks = frame->trackPanel()->geometry();
        // Two columns put the audio and track panels side by side with equal widths; one column
        // stacks audio above tracks.
        if (c.twoColumns) {
            EXPECT_EQ(audio.top(), tracks.top());
            EXPECT_LT(audio.right(), tracks.left());
            EXPECT_EQ(audio.width(), tracks.width());
        } else {
            EXPECT_EQ(audio.left(), tracks.left());
            EXPECT_LT(audio.bottom(), tracks.top());
        }
        EXPECT_EQ(frame->toolbar()->geometry().left(), c.padding);
        EXPECT_EQ(frame->inspector()->height(), c.inspectorHeight);
        EXPECT_GE(frame->inspector()->geometry().top(), tracks.bottom());
        const auto cards = frame->notifications()->cards();
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards.first()->width(), c.notificationWidth);
        // Top end side: the card's right edge sits the inset away from the frame's.
        const QRect card(cards.first()->mapTo(frame, QPoint(0, 0)), cards.first()->size());
        // At 767 pixels the card's right edge is at 767 - 1 - 12 = 754, and with width 743 its
        // left edge lands at 12, so the card is inset equally on both sides.
        EXPECT_EQ(frame->width() - 1 - card.right(), c.padding);
    }
}

TEST(ErrorBoundary, FailureWhileBuildingShowsTheErrorScreenAndReloadRebuilds) {
    LogLines log;
    MainWindow window;
    window.setSplashDuration(0);
    bool fail = true;
    // The builder captures fail by reference, so clearing it later lets the rebuild after reload
    // succeed.
    window.setFrameBuilder([&fail](MainFrame&) {
        if (fail)
            throw Failure(QStringLiteral("  planner state missing \n"));
    });
    QSignalSpy shown(&window, &MainWindow::errorScreenShown);
    // renderFrame returns false when the builder throws, leaving the error screen in place of the
    // frame.
    EXPECT_FALSE(window.renderFrame());
    ASSERT_NE(window.errorScreen(), nullptr);
    EXPECT_EQ(window.frame(), nullptr);
    EXPECT_EQ(shown.count(), 1);
    // The shown message is the Failure text with its surrounding spaces and newline trimmed.
    EXPECT_EQ(window.errorScreen()->message(), "planner state missing");
    EXPECT_EQ(window.errorScreen()->findChild<QLabel*>("errorTitle")->text(), "App crashed");
    QPushButton* reload = window.errorScreen()->reloadButton();
    EXPECT_EQ(reload->text(), "Reload app");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_EQ(log.lines[0].first, LogLevel::Error);
    EXPECT_TRUE(log.lines[0].second.startsWith("Unhandled UI error: planner state missing\nin "))
        << log.lines[0].second.toStdString();
    EXPECT_TRUE(log.lines[0].second.endsWith("Failure: planner state missing"));
    // No notification can show on the error screen.
    EXPECT_EQ(window.notify({NotificationType::Error, {}, QStringLiteral("x")}), nullptr);

    // With fail cleared and the window shown, clicking reload rebuilds through the builder, which
    // now produces a frame and removes the error screen.
    fail = false;
    window.show();
    QTest::mouseClick(reload, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return window.frame() != nullptr; }));
    EXPECT_EQ(window.errorScreen(), nullptr);
}

TEST(ErrorBoundary, BlankFailureTextShowsTheGenericMessage) {
    LogLines log;
    MainWindow window;
    window.setSplashDuration(0);
    // A text of only spaces trims to nothing, so the error screen shows the generic sentence
    // instead.
    window.setFrameBuilder([](MainFrame&) { throw Failure(QStringLiteral("   ")); });
    window.renderFrame();
    ASSERT_NE(window.errorScreen(), nullptr);
    EXPECT_EQ(window.errorScreen()->message(), "An unexpected error occurred.");
}

TEST(ErrorBoundary, FailureWhilePaintingAPanelSwapsTheFrameForTheErrorScreen) {
    LogLines log;
    MainWindow window;
    window.setSplashDuration(0);
    int reloads = 0;
    // With a reload handler set, the reload button calls it rather than rebuilding, which the
    // counter checks.
    window.setReloadHandler([&] { ++reloads; });
    window.setFrameBuilder([](MainFrame& frame) { frame.setTrackPanel(new FailingPanel); });
    // Building succeeds here; the failure comes only once painting starts after show, so the test
    // waits for the error screen to appear.
    ASSERT_TRUE(window.renderFrame());
    window.resize(1100, 600);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return window.errorScreen() != nullptr; }));
    EXPECT_EQ(window.frame(), nullptr);
    EXPECT_EQ(window.errorScreen()->message(), "track row lost its model");
    ASSERT_FALSE(log.lines.isEmpty());
    // The path lists object names from the failing widget outward to the frame, joined by " < ".
    EXPECT_TRUE(log.lines[0].second.contains("\nin failingPanel < workArea < mainFrame "))
        << log.lines[0].second.toStdString();
    // Reload runs the reload handler (the bootstrap in the application).
    QTest::mouseClick(window.errorScreen()->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return reloads == 1; }));
}

TEST(Splash, OpenAtTheFirstRenderIgnoresEscapeAndRemovesItselfAfterItsTime) {
    MainWindow window;
    // A nonzero splash duration makes the first render add a SplashOverlay over the frame.
    window.setSplashDuration(300);
    ASSERT_TRUE(window.renderFrame());
    window.show();
    auto* splash = window.frame()->findChild<SplashOverlay*>();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->geometry(), window.frame()->rect());
    EXPECT_EQ(splash->findChild<QLabel*>("splashName")->text(), "TESSALY");
    EXPECT_EQ(splash->findChild<QLabel*>("splashVersion")->text(), "1.0.9");
    EXPECT_EQ(splash->findChild<QWidget*>("splashLogo")->size(), QSize(148, 148));
    // Neither Escape nor a click dismisses the splash; only its timer does.
    QTest::keyClick(splash, Qt::Key_Escape);
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(splash->isVisible());
    // After its time the overlay is gone from the frame's child tree, not merely hidden.
    ASSERT_TRUE(pumpUntil([&] { return window.frame()->findChild<SplashOverlay*>() == nullptr; }));
}

// In a German session Qt's own texts are German too, and numbers use the
// decimal comma.
TEST(QtTranslations, GermanContextMenuAndDecimalComma) {
    // Installing German returns true only when Qt's translation files are found; the message names
    // the package that provides them.
    ASSERT_TRUE(installQtTranslations(QStringLiteral("de")))
        << "Qt's German translations are missing (qt6-translations-l10n)";
    QLineEdit field;
    // createStandardContextMenu hands the menu to the caller, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("&Rückgängig")))
        << texts.join(u'|').toStdString();
    // The default locale becomes German too, so 0.5 prints with a decimal comma.
    EXPECT_EQ(QLocale().toString(0.5), QStringLiteral("0,5"));
    // Installing English returns false, yet the standard menu afterwards shows English texts, so
    // the German translations no longer apply.
    EXPECT_FALSE(installQtTranslations(QStringLiteral("en")));
    std::unique_ptr<QMenu> english(field.createStandardContextMenu());
    QStringList englishTexts;
    for (QAction* action : english->actions())
        englishTexts << action->text();
    EXPECT_TRUE(englishTexts.join(u'|').contains(QStringLiteral("&Undo")))
        << englishTexts.join(u'|').toStdString();
}
