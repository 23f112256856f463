/*
 * Test doubles for the workspace's devices, plus a harness that builds the real main window over
 * them. Each double records what it was asked and answers with a value the test sets beforehand.
 * The file dialog returns `answer`, the chooser returns `folder` and the save dialog returns
 * `path`. The player logs its calls and signals loaded one event-loop turn later. PanelWindow
 * registers the backend commands on its bridge, then builds the Workspace over pointers to its own
 * doubles, then the window and WindowAssembly, and shows the window. waitUntil wraps
 * QTest::qWaitFor with a 60-second default.
 */
#pragma once

#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "ui/export/audio_player.h"
#include "ui/export/export_folders.h"
#include "ui/session/memory_preference_store.h"
#include "ui/session/workspace.h"
#include "ui/sources/audio_file_dialog.h"
#include "ui/views/main_window.h"
#include "ui/views/panels/window_assembly.h"
#include "ui/views/save_dialog.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace tessaly::test {

// The person at the import dialog: answers with the paths the test set.
struct AnsweringFileDialog : ui::AudioFileDialog {
    QStringList answer;
    // Every request is kept, so a test can check that the import dialog opened, or that it never
    // did.
    QList<ui::OpenFilesRequest> requests;
    QCoro::Task<QStringList> openFiles(ui::OpenFilesRequest request) override {
        requests.append(request);
        co_return answer;
    }
};

// The person at the folder dialog.
struct AnsweringChooser : ui::DirectoryChooser {
    std::optional<QString> folder;
    // Counts the calls, so a test can tell whether the folder dialog was shown at all, whatever it
    // answered.
    int asked = 0;
    std::optional<QString> chooseDirectory(const QString&, const QString&) override {
        ++asked;
        return folder;
    }
};

struct AnsweringSaveDialog : ui::SaveFileDialog {
    std::optional<QString> path;
    std::optional<QString> chooseSavePath(QWidget*, const QString&, const QString&,
                                          const QString&) override {
        return path;
    }
};

// The sound device: loads at once and remembers what it was asked to do.
struct SilentPlayer : ui::AudioPlayer {
    QStringList calls;
    void load(const QUrl& url) override {
        calls << QStringLiteral("load ") + url.fileName();
        // loaded is sent through a zero-delay timer, so it arrives after load has returned, on the
        // next event-loop turn, never inside the load call itself.
        QTimer::singleShot(0, this, &AudioPlayer::loaded);
    }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void seekToStart() override {}
};

// The real window with its panels over a workspace whose devices the test answers.
struct PanelWindow {
    PanelWindow() {
        backend::register_backend_commands(bridge, backend::AppCliState{});
        // The workspace gets pointers to dialog, chooser, player and store. Those members are
        // declared above workspace, so they are built before it and destroyed after it.
        workspace = std::make_unique<ui::Workspace>(
            bridge, ui::WorkspaceDevices{&dialog, &chooser, &player, &store});
        window = std::make_unique<ui::MainWindow>();
        window->setSplashDuration(0);
        assembly = new ui::WindowAssembly(*window, *workspace, bridge, &saveDialog);
        window->renderFrame();
        window->resize(1280, 860);
        window->show();
        // A window that is not exposed only logs a warning. The test goes on and fails later on
        // whatever it then checks.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the test window was not exposed in time");
    }
    ~PanelWindow() {
        // Window first, then workspace. Both go while the bridge, store and doubles they were
        // given still exist.
        window.reset();
        workspace.reset();
    }

    QTemporaryDir dir;
    CommandBridge bridge;
    ui::MemoryPreferenceStore store;
    AnsweringFileDialog dialog;
    AnsweringChooser chooser;
    AnsweringSaveDialog saveDialog;
    SilentPlayer player;
    std::unique_ptr<ui::Workspace> workspace;
    std::unique_ptr<ui::MainWindow> window;
    ui::WindowAssembly* assembly = nullptr;
};

// Runs the event loop while it polls done. Returns false if done is still false after limitMs.
template <typename F> bool waitUntil(F done, int limitMs = 60000) {
    return QTest::qWaitFor(done, limitMs);
}

} // namespace tessaly::test
