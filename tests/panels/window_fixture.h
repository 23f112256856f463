/*
 * WindowTest gives each test a fresh PanelWindow, with helpers to write generated audio, reach the
 * three panels and read the library. fixture writes half the seconds as tone, one second of
 * silence, then the other half as tone. The default 12 therefore gives 6 + 1 + 6 = 13 seconds.
 * importByDialog sets the dialog's answer, clicks Import and waits until analysed holds for that
 * many files. press sends a Ctrl chord to the focused widget.
 */
#pragma once

#include "tests/panels/panels_test_support.h"
#include "tests/support/fixtures.h"
#include "ui/session/workspace.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/views/panels/audio_list_panel.h"
#include "ui/views/panels/toolbar.h"
#include "ui/views/panels/track_panel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaly::test {

// The real window over a workspace whose devices the test answers, with
// generated spoken-word stand-ins.
class WindowTest : public ::testing::Test {
protected:
    // Short spoken-word stand-ins: tone with pauses in between.
    QString fixture(const QString& name, double seconds = 12) {
        const QString path = w.dir.filePath(name);
        makeAudioFixture(path, {{FixturePiece::Tone, seconds / 2},
                                {FixturePiece::Silence, 1},
                                {FixturePiece::Tone, seconds / 2}});
        return path;
    }
    ui::AudioListPanel& audio() { return *w.assembly->audioPanel(); }
    ui::TrackPanel& tracks() { return *w.assembly->trackPanel(); }
    ui::Toolbar& toolbar() { return *w.assembly->toolbar(); }
    QStringList fileNames() const {
        QStringList names;
        for (const auto& f : w.workspace->library().audioFiles())
            names << ui::fileNameOf(f.path);
        return names;
    }
    // All four must hold: the file count matches, nothing is analysing, export can start, and no
    // file awaits analysis. A count alone would be true before analysis ends.
    bool analysed(int count) const {
        return w.workspace->library().audioFiles().size() == count && !w.workspace->isAnalysing() &&
               w.workspace->canStartTrackExport() &&
               w.workspace->analysis().pendingAnalysisFileIds().isEmpty();
    }
    void importByDialog(const QStringList& paths) {
        w.dialog.answer = paths;
        QTest::mouseClick(audio().importButton(), Qt::LeftButton);
        // Waits up to waitUntil's 60-second default. On timeout the ASSERT ends only this helper,
        // not the calling test.
        ASSERT_TRUE(waitUntil([&] { return analysed(int(paths.size())); }));
    }
    QString rowText(int row, int role) const {
        const auto* model = w.assembly->audioPanel()->model();
        return model->data(model->index(row), role).toString();
    }

    // A key press as the person makes it: to the focused widget of the window.
    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        // Falls back to the window itself when nothing has focus or the focus is in another
        // window.
        if (!target || target->window() != w.window.get())
            target = w.window.get();
        // Every press carries Ctrl.
        QTest::keyClick(target, key, Qt::ControlModifier);
    }
    void focusOutsideInputs() { audio().importButton()->setFocus(); }

    PanelWindow w;
};

} // namespace tessaly::test
