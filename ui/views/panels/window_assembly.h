#pragma once

#include "ui/views/turn_coalescer.h"

#include "ui/views/blocking_overlay.h"
#include "ui/views/panels/audio_list_panel.h"
#include "ui/views/panels/toolbar.h"
#include "ui/views/panels/track_panel.h"
#include "ui/views/window_input.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class AudioListPanel;
class BlockingOverlay;
class DropTargetTracker;
class MainFrame;
class MainWindow;
class SaveFileDialog;
class ShortcutRouter;
class Toolbar;
class TrackPanel;
class Workspace;

// Plugs Tessaly's panels into the main window and connects them to one
// workspace: the toolbar, the audio file list (with the window's drag and
// drop), the track panel, the blocking overlay with the export progress, the
// inspector, the help dialog and the window shortcuts. It lives as long as
// the window; every new frame (a reload) gets fresh panels.
class WindowAssembly : public QObject {
    Q_OBJECT
public:
    // `saveDialog` asks where the inspector saves the logs; null uses the
    // system's dialog.
    WindowAssembly(MainWindow& window, Workspace& workspace, CommandBridge& bridge,
                   SaveFileDialog* saveDialog = nullptr);
    ~WindowAssembly() override;

    Toolbar* toolbar() const { return m_toolbar; }
    AudioListPanel* audioPanel() const { return m_audioPanel; }
    TrackPanel* trackPanel() const { return m_trackPanel; }
    BlockingOverlay* overlay() const { return m_overlay; }
    DropTargetTracker& dropTracker() const { return *m_drop; }

    // The actions behind the buttons and shortcuts.
    void startImport();
    void startExport();
    // The overlay's Cancel: ends the export and says how many tracks were kept.
    void cancelExport();
    void openHelp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFrame(MainFrame& frame);
    void refresh();

    MainWindow& m_window;
    Workspace& m_workspace;
    CommandBridge& m_bridge;
    std::unique_ptr<SaveFileDialog> m_ownSaveDialog;
    SaveFileDialog* m_saveDialog;
    std::unique_ptr<DropTargetTracker> m_drop;
    QPointer<Toolbar> m_toolbar;
    QPointer<AudioListPanel> m_audioPanel;
    QPointer<TrackPanel> m_trackPanel;
    QPointer<BlockingOverlay> m_overlay;
    QPointer<ShortcutRouter> m_router;
    // Job changes come twice per job and in bursts: taken once per turn.
    TurnCoalescer m_jobChanges{this, [this] { refresh(); }};
};

} // namespace tessaly::ui

namespace tessaly::ui {

// Everything the application's window needs besides the frame: the settings
// store, the system's dialogs, the sound output, the workspace and the
// assembly, owned by the window. Call before the bootstrap renders the frame.
WindowAssembly& assembleMainWindow(MainWindow& window, CommandBridge& bridge);

} // namespace tessaly::ui
