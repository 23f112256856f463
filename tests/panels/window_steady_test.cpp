/*
 * Checks input that should leave the window's state alone or be held by a layer. This covers wheel
 * turns over choice boxes and sliders, keys under the splash and the export overlay, cancelling an
 * export, title-field edits, keyboard use and accessible texts of both lists, and cut choice
 * texts. SteadyWindow adds a helper that sends a wheel event to a widget's centre. It also adds
 * one that gathers the text of every label on the notification cards. Most tests first import
 * generated audio through the dialog and wait for analysis, so the controls are enabled.
 */
#include "tests/panels/window_fixture.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/preview_player.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/choice_box.h"
#include "ui/views/main_frame.h"
#include "ui/views/notifications.h"
#include "ui/views/panels/track_length_control.h"
#include "ui/views/row_list_view.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::waitUntil;

namespace {

class SteadyWindow : public test::WindowTest {
protected:
    // A wheel turn over the middle of a widget, delivered as the platform does.
    void turnWheel(QWidget* target, int steps) {
        // 120 angle-delta units make one wheel notch. The test turns -1, 1, 1 so that both
        // directions are tried.
        const QPointF at = QPointF(target->rect().center());
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    QStringList notificationTexts() const {
        QStringList texts;
        for (NotificationCard* card : w.window->frame()->notifications()->cards())
            for (QLabel* label : card->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }
};

// Scrolling the page over a choice box or slider must not change it.
TEST_F(SteadyWindow, WheelNeverChangesAChoiceBoxOrSlider) {
    importByDialog({fixture(QStringLiteral("Wheel.mp3"), 8)});
    struct Control {
        const char* name;
        QWidget* widget;
        std::function<QVariant()> value;
    };
    auto combo = [](QComboBox* box) { return [box] { return QVariant(box->currentIndex()); }; };
    auto slider = [](QSlider* s) { return [s] { return QVariant(s->value()); }; };
    const std::vector<Control> controls = {
        {"format", toolbar().formatBox(), combo(toolbar().formatBox())},
        {"preset", toolbar().presetBox(), combo(toolbar().presetBox())},
        {"boundary", tracks().boundaryBox(), combo(tracks().boundaryBox())},
        {"track length", toolbar().trackLength()->slider(),
         slider(toolbar().trackLength()->slider())},
        {"threshold", audio().thresholdSlider()->slider(),
         slider(audio().thresholdSlider()->slider())},
        {"minimum silence", audio().minimumSilenceSlider()->slider(),
         slider(audio().minimumSilenceSlider()->slider())},
    };
    // The whole settings value is compared after all the turns. A change that reached the settings
    // fails the test even if a widget later showed its old value.
    const auto settingsBefore = w.workspace->settings().settings();
    for (const Control& control : controls) {
        ASSERT_TRUE(control.widget->isEnabled()) << control.name;
        const QVariant before = control.value();
        for (int steps : {-1, 1, 1})
            turnWheel(control.widget, steps);
        EXPECT_EQ(control.value(), before) << control.name;
    }
    EXPECT_TRUE(w.workspace->settings().settings() == settingsBefore);
    // No turn may have queued a new analysis.
    EXPECT_TRUE(w.workspace->analysis().pendingAnalysisFileIds().isEmpty());
}

// Tab and Backtab cycle inside a modal layer; keys never reach what is behind.
TEST_F(SteadyWindow, OverlaysHoldTheKeyboard) {
    w.window->activateWindow();
    QApplication::setActiveWindow(w.window.get());
    auto keyToFocus = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    };
    auto outsideLayer = [](QWidget* layer) {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != layer && !layer->isAncestorOf(focus);
    };

    // The splash: Space must not press Import behind it.
    w.window->setSplashDuration(60000);
    // The splash is set to a long duration before rendering, so it stays up through all the key
    // presses.
    ASSERT_TRUE(w.window->renderFrame());
    auto* splash = w.window->findChild<QWidget*>(QStringLiteral("splash"));
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(waitUntil([&] { return splash->isVisible(); }, 2000));
    // Focus is put on Import behind the splash. Space or Return would open the import dialog if
    // keys escaped the splash.
    audio().importButton()->setFocus(); // as a late focus request would
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Space, Qt::Key_Return}) {
        keyToFocus(key);
        EXPECT_FALSE(outsideLayer(splash)) << key;
    }
    QTest::qWait(20);
    EXPECT_TRUE(w.dialog.requests.isEmpty()) << "the import dialog opened behind the splash";
    delete splash;

    // The export overlay: Tab moves between it and Cancel only.
    auto gate = std::make_shared<Deferred<std::any>>();
    // A blocking export job whose body waits on gate. The overlay stays up until the test resolves
    // it.
    RunRequest held{job_kinds::kExportTracks, JobQueue::Blocking, ReplacePolicy::None,
                    [gate](JobContext) -> QCoro::Task<std::any> {
                        Deferred<std::any> open = *gate;
                        std::any value = co_await open;
                        co_return value;
                    }};
    w.workspace->scheduler().enqueueJob(held);
    BlockingOverlay* overlay = w.assembly->overlay();
    ASSERT_TRUE(overlay && overlay->isVisible());
    ASSERT_TRUE(overlay->cancelButton()->isVisible());
    const QVariant threshold = audio().thresholdSlider()->slider()->value();
    QSet<QWidget*> visited;
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab,
                        Qt::Key_Right, Qt::Key_Up}) {
        keyToFocus(key);
        EXPECT_FALSE(outsideLayer(overlay)) << key;
        visited.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(visited.contains(overlay->cancelButton()));
    EXPECT_EQ(audio().thresholdSlider()->slider()->value(), threshold);
    EXPECT_TRUE(w.workspace->analysis().pendingAnalysisFileIds().isEmpty());
    // Resolving the gate lets the job finish, so the overlay must hide.
    gate->resolve(std::any{});
    ASSERT_TRUE(waitUntil([&] { return !overlay->isVisible(); }, 2000));
}

// Cancel on the export overlay (Escape or the button) ends the export: the
// finished tracks stay, the unfinished one is gone, the message counts them.
TEST_F(SteadyWindow, ExportCancelsFromTheOverlayAndKeepsFinishedTracks) {
    const QString out = w.dir.filePath(QStringLiteral("exports"));
    QDir().mkpath(out);
    w.chooser.folder = out;
    QList<test::FixturePiece> pieces;
    // Sixteen 5-second tones with 1-second pauses make 96 seconds. Once the exact 10-second length
    // below applies, this gives more than six tracks.
    for (int i = 0; i < 16; ++i)
        pieces << test::FixturePiece{test::FixturePiece::Tone, 5}
               << test::FixturePiece{test::FixturePiece::Silence, 1};
    const QString book = w.dir.filePath(QStringLiteral("Long.mp3"));
    test::makeAudioFixture(book, pieces);
    importByDialog({book});
    toolbar().trackLength()->openPopover();
    toolbar().trackLength()->exactInput()->setText(QStringLiteral("10"));
    toolbar().trackLength()->submitExact();
    ASSERT_TRUE(waitUntil([&] { return analysed(1) && tracks().model()->rowCount() > 6; }));
    const int total = tracks().model()->rowCount();
    w.window->activateWindow();
    QApplication::setActiveWindow(w.window.get());

    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel button");
        // Output goes to a folder named after the book, "Long". It is cleared first, so each pass
        // counts only its own files.
        QDir folder(out + QStringLiteral("/Long"));
        folder.removeRecursively();
        QTest::mouseClick(tracks().exportButton(), Qt::LeftButton);
        // Cancels only after track 3 has started, so at least two finished tracks exist to be
        // kept.
        ASSERT_TRUE(waitUntil([&] {
            const auto& p = w.workspace->exportFlow().exportProgress();
            return p && p->currentTrackNumber >= 3;
        }));
        BlockingOverlay* overlay = w.assembly->overlay();
        ASSERT_TRUE(overlay->isVisible());
        ASSERT_TRUE(QApplication::focusWidget() == overlay ||
                    overlay->isAncestorOf(QApplication::focusWidget()));
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // held by the overlay
        else
            QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !w.workspace->exportFlow().exportRunning(); }, 10000));
        EXPECT_FALSE(overlay->isVisible());
        QTest::qWait(200); // nothing is written after the cancel

        QStringList written = folder.entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(written.filter(QStringLiteral(".m3u8")).size(), 1) << "the kept tracks' playlist";
        // Only the playlist is taken out. The remaining names must be tracks numbered 01, 02 and
        // so on in name order, each over 1000 bytes.
        written.removeAll(written.filter(QStringLiteral(".m3u8")).value(0));
        ASSERT_GE(written.size(), 2);
        // Fewer than all tracks, since the cancel came before the end.
        EXPECT_LT(written.size(), total);
        for (int i = 0; i < written.size(); ++i) {
            EXPECT_TRUE(written[i].contains(QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0'))))
                << written[i].toStdString();
            EXPECT_GT(QFileInfo(folder.filePath(written[i])).size(), 1000);
        }
        // Example: 2 kept tracks of 9 would read "Export cancelled: 2 of 9 tracks kept in"
        // followed by the folder in native separators.
        const QString message = QStringLiteral("Export cancelled: %1 of %2 tracks kept in %3.")
                                    .arg(written.size())
                                    .arg(total)
                                    .arg(QDir::toNativeSeparators(folder.path()));
        EXPECT_TRUE(notificationTexts().contains(message))
            << notificationTexts().join(u'|').toStdString();
        EXPECT_TRUE(tracks().exportButton()->isEnabled());
    }
}

// The title field shows the title state after every edit, also when the state
// rejected the edit; a context menu taking the focus does not trim it.
TEST_F(SteadyWindow, TitleFieldAlwaysShowsTheTitleState) {
    QLineEdit* title = toolbar().titleField();
    w.window->activateWindow();
    QApplication::setActiveWindow(w.window.get());
    title->setFocus();
    const auto state = [&] { return w.workspace->settings().settings().titleState.value; };
    // "._" alone leaves both the state and the field empty. Adding " Road." then gives "Road ",
    // and the field must show that too.
    QTest::keyClicks(title, QStringLiteral("._"));
    EXPECT_EQ(state(), QString());
    EXPECT_EQ(title->text(), state());
    QTest::keyClicks(title, QStringLiteral(" Road."));
    EXPECT_EQ(title->text(), state());
    EXPECT_EQ(state(), QStringLiteral("Road ")); // a lone space is no title yet

    // Losing focus to a popup keeps the trailing space. Losing it by Tab trims the state to
    // "Road".
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(title, &popup);
    EXPECT_EQ(state(), QStringLiteral("Road ")); // a lone space is no title yet
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(title, &leaving);
    EXPECT_EQ(state(), QStringLiteral("Road"));
    EXPECT_EQ(title->text(), state());
}

// Both lists work from the keyboard alone and tell assistive technology what
// their rows are and what their buttons do.
TEST_F(SteadyWindow, ListsWorkByKeyboardAndSpeakTheirRows) {
    importByDialog({fixture(QStringLiteral("A.mp3"), 6), fixture(QStringLiteral("B.mp3"), 6)});
    w.window->activateWindow();
    QApplication::setActiveWindow(w.window.get());
    RowListView* files = audio().list();
    RowListView* trackList = tracks().list();
    ASSERT_GE(trackList->model()->rowCount(), 2);

    struct ListCase {
        const char* name;
        RowListView* view;
        QString play1, stop1;
        std::function<bool()> secondPlaying;
    };
    // Row 1 (the second row) of the file list is described as "Play B.mp3" and of the track list
    // as "Play track 2". Once it plays, the text turns to Stop.
    const ListCase lists[] = {
        {"files", files, "Play B.mp3", "Stop B.mp3",
         [&] { return w.workspace->preview().playingAudioId().has_value(); }},
        {"tracks", trackList, "Play track 2", "Stop track 2",
         [&] { return w.workspace->preview().playingTrackIndex() == 1; }},
    };
    for (const ListCase& list : lists) {
        SCOPED_TRACE(list.name);
        list.view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list.view->hasFocus());
        EXPECT_EQ(list.view->currentIndex().row(), 0);
        QTest::keyClick(list.view, Qt::Key_Down);
        EXPECT_EQ(list.view->currentIndex().row(), 1);

        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list.view);
        ASSERT_NE(view, nullptr);
        auto describe = [&](int row) {
            const QModelIndex index = list.view->model()->index(row, 0);
            return std::make_pair(index.data(Qt::AccessibleTextRole).toString(),
                                  index.data(Qt::AccessibleDescriptionRole).toString());
        };
        EXPECT_EQ(describe(1).second, list.play1);
        EXPECT_TRUE(describe(1).first.startsWith(
            list.view->model()->index(1, 0).data(Qt::DisplayRole).toString()));
        // The accessible text starts with the row's display text and leaves out the stop sign.
        EXPECT_FALSE(describe(1).first.contains(QStringLiteral("🛑")));
        // The accessible tree offers the same texts.
        QStringList names;
        for (int i = 0; i < view->childCount(); ++i)
            names << view->child(i)->text(QAccessible::Name);
        EXPECT_TRUE(names.contains(describe(1).first)) << names.join(u'|').toStdString();

        // Space previews the current row, which is the second after Down. Return then stops it, so
        // neither a file nor a track is playing.
        QTest::keyClick(list.view, Qt::Key_Space);
        ASSERT_TRUE(waitUntil(list.secondPlaying, 5000));
        EXPECT_EQ(describe(1).second, list.stop1);
        QTest::keyClick(list.view, Qt::Key_Return);
        EXPECT_FALSE(w.workspace->preview().playingAudioId().has_value());
        EXPECT_FALSE(w.workspace->preview().playingTrackIndex().has_value());
    }
}

// A choice box narrower than its choice cuts it and offers it whole as
// tooltip, ahead of its own description; a box wide enough does not repeat it.
TEST_F(SteadyWindow, ChoiceBoxesOfferACutChoiceWholeAsTooltip) {
    importByDialog({fixture(QStringLiteral("Choices.mp3"), 8)});
    for (ChoiceBox* box : {static_cast<ChoiceBox*>(toolbar().formatBox()),
                           static_cast<ChoiceBox*>(toolbar().presetBox()),
                           static_cast<ChoiceBox*>(tracks().boundaryBox())}) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_GT(box->count(), 1);
        // At 60 pixels every choice is cut, and at 900 none is.
        for (const int width : {60, 900}) {
            box->setFixedWidth(width);
            for (int i = 0; i < box->count(); ++i) {
                box->setCurrentIndex(i);
                const QString text = box->itemText(i);
                EXPECT_EQ(box->isCut(), width == 60);
                // Only a cut choice puts its full text at the start of the tooltip.
                EXPECT_EQ(box->toolTip().startsWith(text), box->isCut())
                    << box->toolTip().toStdString();
                EXPECT_FALSE(box->grab().isNull());
            }
        }
    }
    // The preset box keeps its description in either case.
    EXPECT_FALSE(toolbar().presetBox()->toolTip().isEmpty());
}

} // namespace
