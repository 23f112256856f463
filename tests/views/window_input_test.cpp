#include "tests/views/views_test_support.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_scheduler.h"
#include "ui/engine/job_views.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/bootstrap.h"
#include "ui/views/main_frame.h"
#include "ui/views/main_window.h"
#include "ui/views/window_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

// The event carries no text, so matching can go only by key, modifiers and the repeat flag.
QKeyEvent keyPress(Qt::Key key, Qt::KeyboardModifiers mods, bool autoRepeat = false) {
    return QKeyEvent(QEvent::KeyPress, key, mods, QString(), autoRepeat);
}

struct MatchCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool autoRepeat;
    bool apple;
    bool matchesS;
};

// gtest uses this to print a failing case by its name instead of its raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortcutMatching : public ::testing::TestWithParam<MatchCase> {};

// Qt reports the Command key as Control on Apple platforms, and Control as Meta.
const MatchCase kMatchCases[] = {
    {"CtrlS", Qt::Key_S, Qt::ControlModifier, false, false, true},
    {"CtrlShiftS", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false, false, false},
    {"CtrlAltS", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, false, false, false},
    {"CtrlSHeldDown", Qt::Key_S, Qt::ControlModifier, true, false, false},
    {"CommandSOffApple", Qt::Key_S, Qt::MetaModifier, false, false, false},
    {"CtrlCommandS", Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier, false, false, false},
    {"PlainS", Qt::Key_S, Qt::NoModifier, false, false, false},
    {"CtrlD", Qt::Key_D, Qt::ControlModifier, false, false, false},
    {"CommandSOnApple", Qt::Key_S, Qt::ControlModifier, false, true, true},
    {"ControlSOnApple", Qt::Key_S, Qt::MetaModifier, false, true, false},
    {"CommandShiftSOnApple", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, false, true,
     false},
};

// A job that runs until the test opens its gate.
RunRequest held(const QString& kind, JobQueue queue, std::shared_ptr<Deferred<int>> gate) {
    // The body awaits the gate and finishes with its value only after the test calls resolve, so
    // the job stays active for as long as the test needs.
    RunRequest request;
    request.kind = kind;
    request.queue = queue;
    request.body = [gate](JobContext) -> QCoro::Task<std::any> {
        Deferred<int> open = *gate;
        const int value = co_await open;
        co_return std::any(value);
    };
    return request;
}

} // namespace

TEST_P(ShortcutMatching, FollowsTheExactRule) {
    const MatchCase& c = GetParam();
    const QKeyEvent event = keyPress(c.key, c.mods, c.autoRepeat);
    // Going by the cases, only S with exactly the platform's command modifier matches: Control,
    // which is Command on Apple. Adding Shift, Alt or a second modifier fails, as does
    // auto-repeat, and Meta alone matches on neither platform.
    EXPECT_EQ(matchesShortcut(event, QLatin1Char('s'), c.apple), c.matchesS);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutMatching, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShortcutMatching, ApplePlatformNames) {
    // The cases show that names match regardless of case and that an empty name is not Apple.
    for (const char* name : {"macos", "MacOS", "iPhone OS", "ipad", "iPod touch", "osx-mac"})
        EXPECT_TRUE(isApplePlatform(QString::fromLatin1(name))) << name;
    for (const char* name : {"debian", "windows", "", "android"})
        EXPECT_FALSE(isApplePlatform(QString::fromLatin1(name))) << name;
}

class WindowShortcuts : public ::testing::Test {
protected:
    void SetUp() override {
        window.setSplashDuration(0);
        window.setInspectorFactory([] { return new QWidget; });
        window.renderFrame();
        title = new QLineEdit;
        title->setObjectName("title");
        window.frame()->setToolbar(title);
        window.resize(1100, 600);
        window.show();
        // Activating the window lets focusWidget return the title field once a test calls
        // setFocus.
        QApplication::setActiveWindow(&window);
        router = window.shortcuts();
        // Export is allowed from the start, so each test turns off only the condition it checks.
        router->setCanExport(true);
    }

    // Sends the key press to the focus widget (or the window) the way the
    // platform delivers it, and says whether it was consumed.
    bool press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier,
               bool autoRepeat = false) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QKeyEvent event = keyPress(key, mods, autoRepeat);
        // A QKeyEvent starts out accepted, so it is cleared first; the press then counts as
        // consumed only if a handler took the event and accepted it.
        event.setAccepted(false);
        const bool consumed = QApplication::sendEvent(target, &event) && event.isAccepted();
        return consumed;
    }

    MainWindow window;
    QLineEdit* title = nullptr;
    ShortcutRouter* router = nullptr;
};

TEST_F(WindowShortcuts, ImportAndExportRunOnlyWhenTheirConditionsHold) {
    QSignalSpy imports(router, &ShortcutRouter::importRequested);
    QSignalSpy exports(router, &ShortcutRouter::exportRequested);

    // Ctrl+O and Ctrl+S each emit one request and are consumed.
    EXPECT_TRUE(press(Qt::Key_O));
    EXPECT_TRUE(press(Qt::Key_S));
    EXPECT_EQ(imports.count(), 1);
    EXPECT_EQ(exports.count(), 1);

    // Shift, Alt and held-down keys are not the shortcut, and go on as keys.
    EXPECT_FALSE(press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier));
    // The auto-repeated press is not checked for consumption; it only must not export.
    press(Qt::Key_S, Qt::ControlModifier, true);
    EXPECT_EQ(exports.count(), 1);

    // Export waits for analysis, a running export and readiness; import only
    // for a running export. The key is still consumed.
    router->setAnalysisRunning(true);
    EXPECT_TRUE(press(Qt::Key_S));
    router->setAnalysisRunning(false);
    router->setCanExport(false);
    EXPECT_TRUE(press(Qt::Key_S));
    router->setCanExport(true);
    router->setExportRunning(true);
    EXPECT_TRUE(press(Qt::Key_S));
    EXPECT_TRUE(press(Qt::Key_O));
    // Running analysis, lost readiness and a running export each held back the export, and the
    // running export also held back the import, while every press was still consumed.
    EXPECT_EQ(exports.count(), 1);
    EXPECT_EQ(imports.count(), 1);
    router->setExportRunning(false);
    EXPECT_TRUE(press(Qt::Key_S));
    EXPECT_EQ(exports.count(), 2);
}

TEST_F(WindowShortcuts, DisabledWhileABlockingJobRunsOrHelpIsOpenButStillConsumed) {
    QSignalSpy imports(router, &ShortcutRouter::importRequested);
    QSignalSpy disabled(router, &ShortcutRouter::shortcutsDisabledChanged);
    MainFrame* frame = window.frame();

    router->setHelpOpen(true);
    EXPECT_TRUE(router->shortcutsDisabled());
    EXPECT_TRUE(press(Qt::Key_O));
    EXPECT_TRUE(press(Qt::Key_I));
    EXPECT_FALSE(frame->isInspectorOpen());
    router->setHelpOpen(false);

    router->setBlockingJobActive(true);
    EXPECT_TRUE(press(Qt::Key_O));
    EXPECT_TRUE(press(Qt::Key_I));
    EXPECT_FALSE(frame->isInspectorOpen());
    EXPECT_EQ(imports.count(), 0);
    router->setBlockingJobActive(false);
    // The four changes are help opening, help closing, the blocking job starting and the blocking
    // job ending.
    EXPECT_EQ(disabled.count(), 4);

    // Ctrl+I toggles the inspector, also while a text field has focus.
    title->setFocus();
    // The key reaches the router even though the line edit has focus, and the inspector becomes
    // visible.
    EXPECT_TRUE(press(Qt::Key_I));
    EXPECT_TRUE(frame->isInspectorOpen());
    EXPECT_TRUE(frame->inspector()->isVisible());
    EXPECT_TRUE(press(Qt::Key_I));
    EXPECT_FALSE(frame->isInspectorOpen());
    EXPECT_FALSE(frame->inspector()->isVisible());
}

TEST_F(WindowShortcuts, TrackLengthKeyGoesToItsHandlerUnlessShortcutsAreDisabled) {
    int calls = 0;
    bool consume = true;
    router->setTrackLengthHandler([&](QKeyEvent&) {
        ++calls;
        return consume;
    });
    // The handler returns true here, so the press counts as consumed.
    EXPECT_TRUE(press(Qt::Key_D));
    EXPECT_EQ(calls, 1);
    // A handler that leaves the key lets it reach the focused field.
    consume = false;
    title->setFocus();
    // A handler returning false leaves the key unconsumed, so it goes on to the focused line edit.
    EXPECT_FALSE(press(Qt::Key_D));
    EXPECT_EQ(calls, 2);
    router->setHelpOpen(true);
    // With help open the handler is not called, yet the key is still consumed.
    EXPECT_TRUE(press(Qt::Key_D));
    EXPECT_EQ(calls, 2);
}

TEST_F(WindowShortcuts, ContextMenuOnlyInsideEditableElements) {
    auto* panel = new QWidget;
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    window.frame()->setAudioPanel(panel);
    auto* editable = new QWidget;
    // The tessalyEditable property is what marks this widget as editable for the pointer policy.
    editable->setProperty("tessalyEditable", true);
    editable->setContextMenuPolicy(Qt::CustomContextMenu);
    window.frame()->setTrackPanel(editable);
    QSignalSpy panelMenus(panel, &QWidget::customContextMenuRequested);
    QSignalSpy editableMenus(editable, &QWidget::customContextMenuRequested);

    for (QWidget* target : {panel, editable}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &event);
    }
    // Only the editable panel gets its custom menu request; the plain panel's request never fires,
    // and a line edit is allowed a menu as well.
    EXPECT_EQ(panelMenus.count(), 0);
    EXPECT_EQ(editableMenus.count(), 1);
    EXPECT_TRUE(PointerPolicy::allowsContextMenu(title));
}

TEST_F(WindowShortcuts, WheelOnlyScrollsListsAndEditableElements) {
    auto* list = new QListView;
    auto* model = new QStringListModel(list);
    QStringList rows;
    // Two hundred rows make the list scrollable, and processing events gives it its size before
    // the wheel arrives.
    for (int i = 0; i < 200; ++i)
        rows << QString::number(i);
    model->setStringList(rows);
    list->setModel(model);
    window.frame()->setAudioPanel(list);
    QApplication::processEvents();

    auto wheel = [](QWidget* target) {
        // An angle delta of -120 is one wheel notch down.
        QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        return QApplication::sendEvent(target, &event);
    };
    wheel(list->viewport());
    // The scroll bar moved, so the wheel on the viewport reached the list.
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(PointerPolicy::allowsWheel(list->viewport()));
    EXPECT_TRUE(PointerPolicy::allowsWheel(title));
    EXPECT_FALSE(PointerPolicy::allowsWheel(window.frame()));
    EXPECT_FALSE(PointerPolicy::allowsWheel(window.frame()->trackPanel()));
    // The frame's background swallows the wheel.
    EXPECT_TRUE(wheel(window.frame()));
}

TEST_F(WindowShortcuts, FollowTheJobsOfTheScheduler) {
    JobScheduler scheduler;
    // followJobStates feeds the scheduler's job states into the window's router, which the checks
    // below observe.
    followJobStates(window, scheduler);
    QSignalSpy imports(router, &ShortcutRouter::importRequested);
    QSignalSpy exports(router, &ShortcutRouter::exportRequested);

    auto analysis = std::make_shared<Deferred<int>>();
    scheduler.enqueueJob(held(job_kinds::kAnalysisSilence, JobQueue::Background, analysis));
    EXPECT_FALSE(router->shortcutsDisabled());
    // A background analysis leaves shortcuts on but holds back export.
    EXPECT_TRUE(press(Qt::Key_S)); // analysis running: no export
    EXPECT_TRUE(press(Qt::Key_O));
    EXPECT_EQ(exports.count(), 0);
    EXPECT_EQ(imports.count(), 1);

    auto exportGate = std::make_shared<Deferred<int>>();
    scheduler.enqueueJob(held(job_kinds::kExportTracks, JobQueue::Blocking, exportGate));
    // A Blocking export disables every shortcut, so Ctrl+O no longer imports.
    EXPECT_TRUE(router->shortcutsDisabled());
    EXPECT_TRUE(press(Qt::Key_O));
    EXPECT_EQ(imports.count(), 1);

    exportGate->resolve(1);
    analysis->resolve(1);
    // Both jobs finish through the event loop, so the test waits until no job is active before
    // checking that shortcuts are back on.
    ASSERT_TRUE(tessaly::test::pumpUntil([&] { return !hasActiveJob(scheduler); }));
    EXPECT_FALSE(router->shortcutsDisabled());
    EXPECT_TRUE(press(Qt::Key_S));
    EXPECT_EQ(exports.count(), 1);
}

TEST(BlockingOverlayTest, ShowsWhileABlockingJobIsActiveWithTheExportProgress) {
    JobScheduler scheduler;
    QWidget host;
    host.resize(900, 600);
    auto* overlay = new BlockingOverlay(scheduler, &host);
    host.show();
    EXPECT_FALSE(overlay->isVisible());

    auto gate = std::make_shared<Deferred<int>>();
    scheduler.enqueueJob(held(job_kinds::kExportTracks, JobQueue::Blocking, gate));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), host.rect());
    EXPECT_EQ(overlay->titleText(), "Exporting Tracks");
    EXPECT_EQ(overlay->bodyText(), "Exporting tracks.");
    // -1 is the bar value before any progress has been set.
    EXPECT_EQ(overlay->barValue(), -1);
    QTest::keyClick(overlay, Qt::Key_Escape);
    EXPECT_TRUE(overlay->isVisible());

    struct Case {
        int current, total;
        int bar;
    };
    // For several tracks the bar shows the tracks done before the current one: 1 of 4 gives 0, 2
    // of 4 gives 25 and 4 of 4 gives 75, while a single track keeps -1.
    for (const Case c : {Case{1, 4, 0}, Case{2, 4, 25}, Case{4, 4, 75}, Case{1, 1, -1}}) {
        overlay->setProgress(TrackExportProgress{c.current, c.total, "My Book", "01 My Book.mp3"});
        EXPECT_EQ(overlay->bodyText(),
                  QStringLiteral("Writing track %1 of %2").arg(c.current).arg(c.total));
        EXPECT_EQ(overlay->barValue(), c.bar) << c.current << "/" << c.total;
    }
    // Tracks written at once: their positions, their files (a long list
    // shortened) and the share of tracks finished in any order.
    const QStringList writing{"03 A.mp3", "04 A.mp3", "05 A.mp3", "06 A.mp3", "08 A.mp3"};
    // The fifth field, 5, against 12 tracks gives 5 * 100 / 12 = 41 after truncation, the bar
    // value checked below. The body uses the given range text, and five file names show as four
    // names then "and 1 more".
    overlay->setProgress(TrackExportProgress{3, 12, "My Book", "03 A.mp3", 5,
                                             QStringLiteral("3\u20136, 8"), writing});
    EXPECT_EQ(overlay->bodyText(), QStringLiteral("Writing tracks 3\u20136, 8 of 12"));
    EXPECT_EQ(overlay->fileText(), "Files: 03 A.mp3\n04 A.mp3\n05 A.mp3\n06 A.mp3\nand 1 more");
    EXPECT_EQ(overlay->barValue(), 41);
    gate->resolve(1);
    // Resolving the gate ends the export, and the overlay hides once the scheduler reports that
    // through the event loop.
    ASSERT_TRUE(tessaly::test::pumpUntil([&] { return !overlay->isVisible(); }));
}
