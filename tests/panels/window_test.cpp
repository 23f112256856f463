/*
 * Drives the assembled main window with Qt Test events and checks what its panels show and enable
 * as audio is imported, analysed, reordered, previewed and exported. Each WindowTest case starts
 * from the fixture's window and workspace, plus its open dialog, folder chooser, save dialog and
 * player, which record what they are asked. Analysis, drops and export finish asynchronously, so
 * checks wait with waitUntil and a timeout. States that pass before the test regains control are
 * sampled by lambdas connected to Workspace::changed. The last test builds the window through
 * assembleMainWindow and a CommandBridge to cover reloading and teardown.
 */
#include "core/log.h"
#include "tests/panels/window_fixture.h"
#include "tests/support/fixtures.h"
#include "ui/engine/console_capture.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/preview_player.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/drop_target_tracker.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/help/help_dialog.h"
#include "ui/views/help/help_menu.h"
#include "ui/views/inspector_panel.h"
#include "ui/views/list_row.h"
#include "ui/views/panels/audio_list_panel.h"
#include "ui/views/panels/toolbar.h"
#include "ui/views/panels/track_length_control.h"
#include "ui/views/panels/track_panel.h"
#include "ui/views/row_list_view.h"
#include "ui/views/window_input.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::waitUntil;
using P = tessaly::test::FixturePiece;

namespace {

using test::WindowTest;

// With no files only Import and the title field are enabled; format and preset boxes stay off
// until a first file supplies them, and the track-length slider sits at its starting value 600.
TEST_F(WindowTest, EmptyWindowOffersOnlyImport) {
    EXPECT_EQ(audio().headingText(), QStringLiteral("Audio Files"));
    EXPECT_TRUE(audio().importButton()->isEnabled());
    EXPECT_FALSE(audio().clearButton()->isEnabled());
    EXPECT_EQ(audio().model()->rowCount(), 0);
    EXPECT_EQ(tracks().headingText(), QStringLiteral("Tracks"));
    EXPECT_FALSE(tracks().exportButton()->isEnabled());
    EXPECT_FALSE(toolbar().formatBox()->isEnabled());
    EXPECT_FALSE(toolbar().presetBox()->isEnabled());
    EXPECT_TRUE(toolbar().titleField()->isEnabled());
    EXPECT_EQ(toolbar().trackLength()->sliderValue(), 600);
}

// While focus stays in the field, settings hold the text exactly as typed, double and trailing
// spaces included; moving focus to Import commits the trimmed form to both settings and field.
TEST_F(WindowTest, TitleIsKeptAsTypedAndTrimmedOnLeaving) {
    QLineEdit* title = toolbar().titleField();
    w.window->activateWindow();
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("The  Long Road "));
    EXPECT_EQ(w.workspace->settings().settings().titleState.value,
              QStringLiteral("The  Long Road "));
    // The cursor staying at the end shows that storing each keystroke does not rewrite the field
    // under the user.
    EXPECT_EQ(title->cursorPosition(), title->text().size()) << "typing is not disturbed";
    audio().importButton()->setFocus();
    EXPECT_EQ(w.workspace->settings().settings().titleState.value,
              QStringLiteral("The  Long Road"));
    EXPECT_EQ(title->text(), QStringLiteral("The  Long Road"));
}

TEST_F(WindowTest, ImportByDialogShowsRowsAnalysisAndTracks) {
    const QString one = fixture(QStringLiteral("Chapter 01.mp3"), 30);
    const QString two = fixture(QStringLiteral("Chapter 02.mp3"), 30);
    // While the required analysis runs, the heading shows no count and Export stays off.
    QList<std::pair<QString, bool>> whileAnalysing;
    // The checks after importByDialog see the finished state, so the in-between state can only be
    // caught here, at each change emitted while isAnalysing is true.
    QObject::connect(w.workspace.get(), &Workspace::changed, [&] {
        if (w.workspace->isAnalysing())
            whileAnalysing.append({tracks().headingText(), tracks().exportButton()->isEnabled()});
    });
    importByDialog({one, two});
    // Exactly one open request, filtered as "Audio" and allowing several files.
    ASSERT_EQ(w.dialog.requests.size(), 1);
    EXPECT_EQ(w.dialog.requests.first().filterName, QStringLiteral("Audio"));
    EXPECT_TRUE(w.dialog.requests.first().multiple);

    // Without at least one sample the loop below would pass without checking anything.
    ASSERT_FALSE(whileAnalysing.isEmpty());
    for (const auto& [heading, exportEnabled] : whileAnalysing) {
        EXPECT_EQ(heading, QStringLiteral("Tracks"));
        EXPECT_FALSE(exportEnabled);
    }

    // Each 30-second fixture reads as 31s (see the secondary text), so two of them total 62 s,
    // shown as "1m 2s".
    EXPECT_EQ(audio().headingText(), QStringLiteral("2 Audio Files • 1m 2s"));
    EXPECT_EQ(rowText(0, Qt::DisplayRole), QStringLiteral("Chapter 01.mp3"));
    // Only the prefix is fixed; the mean level after "mean " depends on the decoded audio.
    EXPECT_TRUE(
        rowText(0, row_role::Secondary).startsWith(QStringLiteral("31s • 1 silence • mean ")))
        << rowText(0, row_role::Secondary).toStdString();
    EXPECT_TRUE(rowText(0, Qt::ToolTipRole).startsWith(QStringLiteral("mp3, ")));
    EXPECT_EQ(rowText(0, row_role::PlayLabel), QStringLiteral("Play Chapter 01.mp3"));
    EXPECT_TRUE(audio().clearButton()->isEnabled());

    // Title and format come from the first file; Export is ready.
    EXPECT_EQ(toolbar().titleField()->text(), QStringLiteral("Chapter 01"));
    // The format box stores the extension key as item data, here "mp3" from the first file.
    EXPECT_EQ(toolbar().formatBox()->currentData().toString(), QStringLiteral("mp3"));
    EXPECT_TRUE(toolbar().presetBox()->isEnabled());
    EXPECT_FALSE(toolbar().presetBox()->toolTip().isEmpty());
    // Two files without chapters make two tracks.
    EXPECT_EQ(tracks().headingText(), QStringLiteral("2 Tracks"));
    EXPECT_TRUE(tracks().exportButton()->isEnabled());

    // Clearing empties the list, the title and the plan.
    QTest::mouseClick(audio().clearButton(), Qt::LeftButton);
    // Clear removes every row and empties the title.
    EXPECT_EQ(audio().model()->rowCount(), 0);
    EXPECT_EQ(toolbar().titleField()->text(), QString());
    EXPECT_FALSE(tracks().exportButton()->isEnabled());
}

// dropAt sends a drag-enter and then a drop at the given distance right of the drop area's edge,
// on its vertical centre, and reports whether the overlay was lit after the enter. The 9-pixel
// drop uses a different file so a late import of it can be told apart.
TEST_F(WindowTest, DropsImportWithinEightPixelsOfTheList) {
    const QString path = fixture(QStringLiteral("Dropped.mp3"), 4);
    const QString other = fixture(QStringLiteral("Far.mp3"), 4);
    auto dropAt = [&](const QString& file, int pixelsRight) {
        const QRectF area = audio().dropAreaInWindow();
        const QPointF at(area.right() + pixelsRight, area.center().y());
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.window.get(), &enter);
        const bool highlighted = audio().isDropOverlayVisible();
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(w.window.get(), &drop);
        return highlighted;
    };
    EXPECT_FALSE(dropAt(other, 9));
    EXPECT_TRUE(dropAt(path, 5));
    // The drop must hide the overlay that the drag-enter showed.
    EXPECT_FALSE(audio().isDropOverlayVisible()) << "a drop takes the highlight away";
    ASSERT_TRUE(
        waitUntil([&] { return fileNames() == QStringList{QStringLiteral("Dropped.mp3")}; }));
    // The extra 100 ms gives a late import of Far.mp3 time to appear before the list is checked
    // again.
    QTest::qWait(100);
    EXPECT_EQ(fileNames(), QStringList{QStringLiteral("Dropped.mp3")})
        << "9 pixels away is outside";
}

// drag presses 40 pixels right of a row's centre, sends one move with the left button held, and
// releases; offsets are given in row pitches.
TEST_F(WindowTest, RowsReorderByDraggingBeyondFourPixels) {
    importByDialog({fixture(QStringLiteral("A.mp3"), 4), fixture(QStringLiteral("B.mp3"), 4),
                    fixture(QStringLiteral("C.mp3"), 4)});
    RowListView* view = audio().list();
    QWidget* viewport = view->viewport();
    auto drag = [&](int row, QPoint offset) {
        // Press on the row's text, away from its play button.
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        const QPoint from(rect.center().x() + 40, rect.center().y());
        const QPoint to = from + offset;
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };
    const int pitch = ListRowDelegate::kRowPitch;
    // 3 pixels stays within the 4-pixel threshold, so the order is unchanged.
    drag(0, QPoint(0, 3)); // a click, not a drag
    EXPECT_EQ(fileNames(), (QStringList{"A.mp3", "B.mp3", "C.mp3"}));
    // Row 0 moved two pitches plus 10 pixels lands on C; dropping in the gap between B and C turns
    // A B C into B A C.
    drag(0, QPoint(0, 2 * pitch + 10)); // onto C: the gap between B and C
    EXPECT_EQ(fileNames(), (QStringList{"B.mp3", "A.mp3", "C.mp3"}));
    // Row 2 (C) moved up two pitches lands on row 0, so C goes to the top: C B A.
    drag(2, QPoint(0, -2 * pitch)); // onto the first row: the top
    EXPECT_EQ(fileNames(), (QStringList{"C.mp3", "B.mp3", "A.mp3"}));
    // Half a pitch below B's own centre is the gap under B, so B keeps its place.
    drag(1, QPoint(0, pitch / 2)); // onto the gap below itself: no change
    EXPECT_EQ(fileNames(), (QStringList{"C.mp3", "B.mp3", "A.mp3"}));
}

TEST_F(WindowTest, PauseSliderDraftsWhileDraggingAndCommitReanalyses) {
    importByDialog({fixture(QStringLiteral("Pauses.mp3"), 10)});
    const double applied = w.workspace->analysis().appliedConfig().silenceThresholdDb;
    QSlider* slider = audio().thresholdSlider()->slider();

    // setSliderDown(true) stands for a held thumb; value changes made meanwhile are only a draft.
    slider->setSliderDown(true);
    slider->setValue(slider->value() + 2); // +10 dB while the pointer holds the thumb
    // The label and the draft value show applied + 10 at once, while the saved threshold and the
    // analysis queue stay untouched.
    EXPECT_EQ(audio().thresholdSlider()->valueText(),
              QString::number(applied + 10) + QStringLiteral(" dB"));
    // silenceThresholdDbValue reads the draft; settings().silenceThresholdDb changes only on
    // release.
    EXPECT_EQ(w.workspace->settings().silenceThresholdDbValue(), applied + 10);
    EXPECT_TRUE(w.workspace->analysis().pendingSilenceFileIds().isEmpty())
        << "a draft does not re-run";
    EXPECT_TRUE(tracks().exportButton()->isEnabled());

    slider->setSliderDown(false); // release
    EXPECT_EQ(w.workspace->settings().settings().silenceThresholdDb, applied + 10);
    // Releasing commits the value and queues the one file for silence analysis; Export stays off
    // until the new config is applied.
    EXPECT_EQ(w.workspace->analysis().pendingSilenceFileIds().size(), 1);
    EXPECT_FALSE(tracks().exportButton()->isEnabled()) << "analysis runs again";
    ASSERT_TRUE(waitUntil([&] { return analysed(1); }));
    EXPECT_EQ(w.workspace->analysis().appliedConfig().silenceThresholdDb, applied + 10);
    EXPECT_TRUE(tracks().exportButton()->isEnabled());
}

TEST_F(WindowTest, ShortcutsActAndStopWhileHelpIsOpen) {
    QWidget* window = w.window.get();
    window->activateWindow();
    // Focus is moved off inputs so single-key shortcuts reach the window rather than being typed
    // into a field.
    focusOutsideInputs();

    press(Qt::Key_O);
    // O leads to one open request, which arrives asynchronously, hence the 2000 ms wait.
    ASSERT_TRUE(waitUntil([&] { return w.dialog.requests.size() == 1; }, 2000));

    press(Qt::Key_I);
    EXPECT_TRUE(w.window->frame()->isInspectorOpen());

    TrackLengthControl* length = toolbar().trackLength();
    // Focus is taken off inputs again before D, so the key reaches the window shortcut.
    focusOutsideInputs();
    press(Qt::Key_D);
    EXPECT_TRUE(length->isPopoverOpen());
    length->exactInput()->setText(QStringLiteral("1234"));
    // Ctrl+D inside the exact input closes the popover and drops the typed 1234 instead of
    // applying it.
    QTest::keyClick(length->exactInput(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(length->isPopoverOpen());
    EXPECT_EQ(length->sliderValue(), 600) << "closing discards the draft";

    // In the title field Ctrl+D belongs to the field.
    toolbar().titleField()->setFocus();
    // Ctrl+D typed in the title field must not open the track-length popover.
    QTest::keyClick(toolbar().titleField(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(length->isPopoverOpen());

    // While the help dialog is open nothing reacts.
    w.assembly->openHelp();
    HelpDialog* help = openedHelpDialog(*window);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(w.window->shortcuts()->shortcutsDisabled());
    press(Qt::Key_I);
    press(Qt::Key_O);
    QTest::qWait(50);
    EXPECT_TRUE(w.window->frame()->isInspectorOpen());
    EXPECT_EQ(w.dialog.requests.size(), 1);
    help->reject();
    // Shortcuts come back after reject only once the dialog's closing has been processed, so this
    // waits rather than checks at once.
    ASSERT_TRUE(waitUntil([&] { return !w.window->shortcuts()->shortcutsDisabled(); }, 2000));
    focusOutsideInputs();
    press(Qt::Key_I);
    EXPECT_FALSE(w.window->frame()->isInspectorOpen());
}

// The inspector exists only while open; its Save Logs writes the captured lines
// and Close hides it.
TEST_F(WindowTest, InspectorSavesLogsAndCloses) {
    EXPECT_EQ(w.window->findChild<InspectorPanel*>(), nullptr);
    w.window->frame()->setInspectorOpen(true);
    auto* inspector = w.window->findChild<InspectorPanel*>();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->isVisible());

    // Save Logs becomes enabled only after a captured line reaches the buffer, hence the wait that
    // follows.
    ConsoleCapture::shared().install(); // as the bootstrap does: lines reach the buffer
    logging::warn(QStringLiteral("a line worth keeping"));
    ASSERT_TRUE(waitUntil([&] { return inspector->saveLogsButton()->isEnabled(); }, 2000));
    const QString target = w.dir.filePath(QStringLiteral("logs.txt"));
    // The save dialog answers with this path; the file is written asynchronously, so the test
    // waits up to 5000 ms for it.
    w.saveDialog.path = target;
    QTest::mouseClick(inspector->saveLogsButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }, 5000));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("a line worth keeping"));

    QTest::mouseClick(inspector->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(w.window->frame()->isInspectorOpen());
    // qWait(0) lets the deferred deletion of the closed inspector run before its absence is
    // checked.
    QTest::qWait(0);
    EXPECT_EQ(w.window->findChild<InspectorPanel*>(), nullptr);
}

// With no files, S must not ask for an export folder; after an import it asks exactly once, and
// the final wait lets the started export finish before teardown.
TEST_F(WindowTest, ExportShortcutWaitsForAReadyPlan) {
    w.chooser.folder = w.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(*w.chooser.folder);
    focusOutsideInputs();
    press(Qt::Key_S);
    QTest::qWait(50);
    EXPECT_EQ(w.chooser.asked, 0) << "nothing to export yet";

    importByDialog({fixture(QStringLiteral("Ready.mp3"), 4)});
    focusOutsideInputs();
    press(Qt::Key_S);
    ASSERT_TRUE(waitUntil([&] { return w.chooser.asked == 1; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !w.workspace->exportFlow().exportRunning(); }));
}

// The whole job: import generated audio, let it be analysed, preview a track,
// export through the real pipeline and find the files.
TEST_F(WindowTest, ImportAnalyseExportEndToEnd) {
    const QString out = w.dir.filePath(QStringLiteral("exports"));
    QDir().mkpath(out);
    w.chooser.folder = out;
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << fixture(QStringLiteral("Book %1.mp3").arg(i), 24);
    importByDialog(files);
    // Entering 10 through the exact field and submitting sets the target length; numberAfterButton
    // puts the number after the title, giving "Book 1 01".
    toolbar().trackLength()->openPopover();
    toolbar().trackLength()->exactInput()->setText(QStringLiteral("10"));
    toolbar().trackLength()->submitExact();
    QTest::mouseClick(tracks().numberAfterButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return analysed(3); }));
    ASSERT_EQ(tracks().model()->rowCount(), 6);
    EXPECT_EQ(tracks().model()->index(0).data().toString(), QStringLiteral("Book 1 01"));

    // Preview the second track and stop it.
    RowListView* view = tracks().list();
    // buttonRect gives the play button inside the second row's rectangle; one click starts the
    // preview, a second click on the same spot stops it.
    const QRect button = ListRowDelegate::buttonRect(view->visualRect(view->model()->index(1, 0)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(waitUntil([&] { return w.workspace->preview().playingTrackIndex() == 1; }));
    EXPECT_TRUE(view->model()->index(1, 0).data(row_role::Playing).toBool());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_FALSE(w.workspace->preview().playingTrackIndex().has_value());
    EXPECT_TRUE(w.player.calls.contains(QStringLiteral("play")));

    // During the export the overlay shows the progress and the window holds still.
    QStringList progressTexts;
    // Both flags start true and are ANDed at every change during the export, so a single sample
    // with an enabled control or live shortcuts turns them false. Shortcuts are sampled only while
    // the overlay reads "Writing track…", e.g. "Writing track 6 of 6" or "Writing tracks 5–6 of
    // 6".
    bool importDisabled = true;
    bool shortcutsRested = true;
    QObject::connect(w.workspace.get(), &Workspace::changed, [&] {
        if (!w.workspace->exportFlow().exportRunning())
            return;
        importDisabled = importDisabled && !audio().importButton()->isEnabled() &&
                         !tracks().exportButton()->isEnabled() &&
                         !toolbar().trackLength()->isEnabled();
        if (BlockingOverlay* overlay = w.assembly->overlay()) {
            progressTexts << overlay->bodyText();
            // While a track is written the export job is active.
            if (overlay->bodyText().startsWith(QStringLiteral("Writing track")))
                shortcutsRested = shortcutsRested && w.window->shortcuts()->shortcutsDisabled();
        }
    });
    QTest::mouseClick(tracks().exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.workspace->exportFlow().exportRunning(); }, 5000));
    // The real export may take long, so the wait allows up to 120000 ms.
    ASSERT_TRUE(waitUntil([&] { return !w.workspace->exportFlow().exportRunning(); }, 120000));
    EXPECT_TRUE(importDisabled) << "controls rest while the export runs";
    EXPECT_TRUE(shortcutsRested);
    // Once the export ends, shortcuts must be enabled again.
    EXPECT_FALSE(w.window->shortcuts()->shortcutsDisabled());
    // Tracks are written side by side: the last may be shown alone or
    // beside the one before it.
    EXPECT_FALSE(
        progressTexts.filter(QRegularExpression(QStringLiteral("^Writing tracks? (\\d+–)?6 of 6$")))
            .isEmpty())
        << progressTexts.join(u'|').toStdString();

    // Exports go into a subfolder named after the title, which here comes from the first file,
    // "Book 1".
    const QDir folder(out + QStringLiteral("/Book 1"));
    QStringList written = folder.entryList(QDir::Files, QDir::Name);
    // Exactly one .m3u8 playlist is expected; it is removed so that only the six tracks, sorted by
    // name, remain, each over 1000 bytes.
    ASSERT_EQ(written.filter(QStringLiteral(".m3u8")).size(), 1) << "the playlist";
    written.removeAll(written.filter(QStringLiteral(".m3u8")).value(0));
    ASSERT_EQ(written.size(), 6) << written.join(", ").toStdString();
    EXPECT_EQ(written.first(), QStringLiteral("Book 1 01.mp3"));
    for (const QString& name : written)
        EXPECT_GT(QFileInfo(folder.filePath(name)).size(), 1000) << name.toStdString();
    EXPECT_TRUE(tracks().exportButton()->isEnabled());
}

} // namespace

namespace {

// The application's assembly owns its devices and workspace through the
// window: a reload gives fresh panels, and closing the window while analysis
// runs tears everything down without touching what is already gone.
TEST(AssembledWindow, ReloadsAndTearsDownWhileAnalysing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Running.mp3"));
    // Two 20-second tones around a 1-second silence give analysis a pause to find.
    test::makeAudioFixture(path, {{P::Tone, 20}, {P::Silence, 1}, {P::Tone, 20}});
    CommandBridge bridge;
    // The bridge needs the backend commands registered before assembly, since the assembled window
    // drives its work through it.
    backend::register_backend_commands(bridge, backend::AppCliState{});
    auto window = std::make_unique<MainWindow>();
    window->setSplashDuration(0);
    WindowAssembly& assembly = assembleMainWindow(*window, bridge);
    ASSERT_TRUE(window->renderFrame());
    QPointer<Toolbar> first = assembly.toolbar();
    ASSERT_TRUE(first);
    // A second render replaces the frame; after qWait(0) runs deferred deletions, the QPointer to
    // the first toolbar must be null.
    ASSERT_TRUE(window->renderFrame());
    QTest::qWait(0);
    EXPECT_FALSE(first) << "the old frame's panels are gone";
    ASSERT_TRUE(assembly.toolbar());
    window->show();

    // An import through a drop (the system dialog cannot be answered here).
    const QRectF area = assembly.audioPanel()->dropAreaInWindow();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(area.center(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QDragEnterEvent enter(area.center().toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
    // The drag-enter goes first, as a drop without a preceding enter is not expected to be taken.
    QApplication::sendEvent(window.get(), &enter);
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(waitUntil([&] { return assembly.audioPanel()->model()->rowCount() == 1; }, 10000));
    // The spinner shows analysis still running, so the reset below tears the window down
    // mid-analysis; the 50 ms wait lets queued events run against what is left.
    ASSERT_TRUE(waitUntil([&] { return assembly.trackPanel()->isSpinnerVisible(); }, 10000));
    window.reset();
    QTest::qWait(50);
}

} // namespace
