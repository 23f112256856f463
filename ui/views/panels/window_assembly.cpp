/*
 * Wires one Workspace into the main window. The constructor installs the factories the window
 * calls for each frame (blocking overlay, inspector, frame builder), a drop tracker fed by the
 * window's drag events through eventFilter, and the shortcut routes. buildFrame gives every frame
 * a new toolbar, audio list and track panel. refresh pushes the export state into the drop
 * tracker, the shortcut router and the overlay; it runs at once on workspace and export-flow
 * changes, and once per turn on scheduler changes. WindowSession owns the devices, the Workspace
 * and the assembly, and assembleMainWindow only creates that session under the window.
 */
#include "ui/views/panels/window_assembly.h"

#include "core/command_bridge.h"
#include "core/log.h"
#include "ui/engine/console_capture.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/export_job.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/session/workspace.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/drop_target_tracker.h"
#include "ui/sources/dropped_audio_import.h"
#include "ui/sources/preference_store.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/bootstrap.h"
#include "ui/views/help/help_dialog.h"
#include "ui/views/help/help_menu.h"
#include "ui/views/inspector_panel.h"
#include "ui/views/main_window.h"
#include "ui/views/panels/audio_list_panel.h"
#include "ui/views/panels/qt_devices.h"
#include "ui/views/panels/toolbar.h"
#include "ui/views/panels/track_length_control.h"
#include "ui/views/panels/track_panel.h"
#include "ui/views/save_dialog.h"
#include "ui/views/window_input.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace tessaly::ui {

namespace {

// Only local files count: a null mime or a drag of remote URLs gives an empty list, and
// eventFilter then leaves the drag enter unaccepted.
QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime)
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// Error handler for the fire-and-forget import and export tasks, so a failed task ends here
// without further handling.
void ignoreFailure(const std::exception&) {}

// Holds the inspector panel only while it is shown: the panel redraws its job
// cards on every log line and job change, which a hidden panel must not cost
// while FFmpeg is writing hundreds of lines. Its content comes from the
// scheduler and the log buffer, so a new panel shows the same.
class LazyInspector : public QWidget {
public:
    explicit LazyInspector(std::function<InspectorPanel*()> make) : m_make(std::move(make)) {
        // Zero margins let the panel fill the holder; the panel itself is built later by
        // ensurePanel.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    InspectorPanel* panel() const { return m_panel; }

    // The panel is built before the base show, so it is laid out when the widget appears; it is
    // deleted only after the base hide has run.
    void setVisible(bool visible) override {
        if (visible)
            ensurePanel();
        QWidget::setVisible(visible);
        if (!visible && m_panel) {
            delete m_panel;
            m_panel = nullptr;
        }
    }

protected:
    // Also covers being shown because a parent became visible, which does not pass through this
    // widget's setVisible.
    void showEvent(QShowEvent* event) override {
        ensurePanel();
        QWidget::showEvent(event);
    }

private:
    void ensurePanel() {
        if (!m_panel) {
            m_panel = m_make();
            layout()->addWidget(m_panel);
            // Close walks up to the nearest MainFrame and closes the inspector there; with no
            // MainFrame above, the request does nothing.
            connect(m_panel, &InspectorPanel::closeRequested, this, [this] {
                for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                    if (auto* frame = qobject_cast<MainFrame*>(w)) {
                        frame->setInspectorOpen(false);
                        return;
                    }
            });
        }
    }

    std::function<InspectorPanel*()> m_make;
    // QPointer, so a panel destroyed elsewhere leaves null here and ensurePanel builds a new one.
    QPointer<InspectorPanel> m_panel;
};

} // namespace

WindowAssembly::WindowAssembly(MainWindow& window, Workspace& workspace, CommandBridge& bridge,
                               SaveFileDialog* saveDialog)
    : QObject(&window), m_window(window), m_workspace(workspace), m_bridge(bridge),
      m_saveDialog(saveDialog) {
    // Without a caller's dialog the assembly owns a QtSaveFileDialog, and m_saveDialog points into
    // m_ownSaveDialog for as long as the assembly lives.
    if (!m_saveDialog) {
        m_ownSaveDialog = std::make_unique<QtSaveFileDialog>();
        m_saveDialog = m_ownSaveDialog.get();
    }

    // Drops: the audio list body (else the whole panel) is the target.
    Workspace* ws = &workspace;
    // Three callbacks: the drop area in window coordinates (none while the audio panel is missing
    // or hidden), the device pixel ratio, and the import to run on a drop.
    m_drop = std::make_unique<DropTargetTracker>(
        [this]() -> std::optional<QRectF> {
            if (!m_audioPanel || !m_audioPanel->isVisible())
                return std::nullopt;
            return m_audioPanel->dropAreaInWindow();
        },
        [this] { return m_window.devicePixelRatioF(); },
        [ws](QStringList paths) -> QCoro::Task<void> {
            // The import callback captures the workspace, not this, and reads whether an export
            // runs at the moment of the drop.
            AnalysisPipeline* analysis = &ws->analysis();
            AnalysisStarter start = [analysis](const QList<AudioFileEntry>& imported,
                                               const QList<AudioFileEntry>& all) {
                analysis->processImportedAudioFiles(imported, all);
            };
            return importDroppedAudio(ws->library(), paths, start,
                                      ws->exportFlow().exportRunning());
        });
    // The highlight toggles the audio panel's overlay with a translated hint; it is ignored while
    // no panel exists.
    connect(m_drop.get(), &DropTargetTracker::highlightChanged, this, [this](bool on) {
        if (m_audioPanel)
            m_audioPanel->setDropOverlay(on, translate(QStringLiteral("audio.dropTargetHint")));
    });
    window.setAcceptDrops(true);
    // The filter sees the window's drag events before the window does; see eventFilter.
    window.installEventFilter(this);

    // The shared pieces of every frame: the blocking overlay and the inspector
    // follow this workspace's jobs.
    window.setProperty("tessalyBlockingOverlay", true);
    // Called once per frame: each new overlay replaces m_overlay, cancels through cancelExport,
    // and gets the current progress from refresh straight away.
    window.addOverlayFactory([this](MainFrame&) -> QWidget* {
        auto* overlay = new BlockingOverlay(m_workspace.scheduler());
        m_overlay = overlay;
        connect(overlay, &BlockingOverlay::cancelRequested, this, &WindowAssembly::cancelExport);
        refresh();
        return overlay;
    });
    // Each frame gets a LazyInspector whose maker builds a fresh InspectorPanel on every show,
    // reading the scheduler, the shared console buffer and the save dialog.
    window.setInspectorFactory([this]() -> QWidget* {
        return new LazyInspector([this] {
            auto* inspector =
                new InspectorPanel(m_workspace.scheduler(), ConsoleCapture::shared().buffer(),
                                   m_bridge, *m_saveDialog);
            inspector->loadFfmpegSource(m_workspace.ffmpeg());
            // The frame lines the holder up with the work area.
            inspector->layout()->setContentsMargins(0, 0, 0, 0);
            return inspector;
        });
    });
    window.setFrameBuilder([this](MainFrame& frame) { buildFrame(frame); });
    followJobStates(window, workspace.scheduler());

    ShortcutRouter* router = window.shortcuts();
    // Kept in a QPointer so the destructor clears the track-length handler only while the router
    // still exists.
    m_router = router;
    connect(router, &ShortcutRouter::importRequested, this, &WindowAssembly::startImport);
    connect(router, &ShortcutRouter::exportRequested, this, &WindowAssembly::startExport);
    // Reports whether the toolbar's track-length control took the key; without a toolbar the key
    // is left unhandled.
    router->setTrackLengthHandler([this](QKeyEvent& event) {
        return m_toolbar && m_toolbar->trackLength()->handleShortcut(event);
    });
    installHelpMenuListener(window, [this] { openHelp(); });

    // Workspace and export-flow changes refresh at once; scheduler changes go through
    // m_jobChanges, which calls refresh at most once per turn.
    connect(&workspace, &Workspace::changed, this, &WindowAssembly::refresh);
    connect(&workspace.exportFlow(), &TrackExportFlow::changed, this, &WindowAssembly::refresh);
    connect(&workspace.scheduler(), &JobScheduler::changed, this,
            [this] { m_jobChanges.request(); });
}

WindowAssembly::~WindowAssembly() {
    // The handler captures this, so it must not outlive the assembly.
    if (m_router)
        m_router->setTrackLengthHandler({});
}

// Replaces the previous frame's panels; the QPointer members then follow the new ones.
void WindowAssembly::buildFrame(MainFrame& frame) {
    m_toolbar = new Toolbar(m_workspace);
    m_audioPanel = new AudioListPanel(m_workspace);
    m_trackPanel = new TrackPanel(m_workspace);
    frame.setToolbar(m_toolbar);
    frame.setAudioPanel(m_audioPanel);
    frame.setTrackPanel(m_trackPanel);
    connect(m_toolbar, &Toolbar::helpRequested, this, &WindowAssembly::openHelp);
    connect(m_audioPanel, &AudioListPanel::importRequested, this, &WindowAssembly::startImport);
    connect(m_trackPanel, &TrackPanel::exportRequested, this, &WindowAssembly::startExport);
    // Start with the focus on Import rather than in the title field, so the
    // window's shortcuts (Ctrl+D among them) work from the first key press.
    QTimer::singleShot(0, m_audioPanel->importButton(), [button = m_audioPanel->importButton()] {
        button->setFocus(Qt::OtherFocusReason);
    });
    refresh();
}

void WindowAssembly::refresh() {
    m_jobChanges.done();
    const bool exporting = m_workspace.exportFlow().exportRunning();
    // No drops are taken while an export runs.
    m_drop->setEnabled(!exporting);
    if (ShortcutRouter* router = m_window.shortcuts())
        router->setCanExport(!m_workspace.tracks().isEmpty() && m_workspace.canStartTrackExport());
    // The overlay gets a copy of the export progress with the writing positions turned into
    // ranges; no progress passes nullopt.
    if (m_overlay) {
        std::optional<TrackExportProgress> progress;
        if (const auto& p = m_workspace.exportFlow().exportProgress())
            progress = TrackExportProgress{
                p->currentTrackNumber, p->totalTracks,    p->outputFolderName,
                p->outputFileName,     p->finishedTracks, trackPositionRanges(p->writingPositions),
                p->writingFileNames};
        m_overlay->setProgress(progress);
    }
}

void WindowAssembly::startImport() {
    // Import is refused while an export runs.
    if (m_workspace.exportFlow().exportRunning())
        return;
    m_workspace.importWithDialog().then([] {}, &ignoreFailure);
}

void WindowAssembly::startExport() {
    // With a track panel, its button state decides; without one the export is asked of the
    // workspace directly.
    if (m_trackPanel && !m_trackPanel->exportAllowed())
        return;
    m_workspace.exportTracks().then([] {}, &ignoreFailure);
}

void WindowAssembly::cancelExport() {
    const std::optional<ExportCancelOutcome> outcome = m_workspace.exportFlow().cancelTrackExport();
    // No outcome means nothing was cancelled, so nothing is logged or shown.
    if (!outcome)
        return;
    // A single-file export gets its own message; otherwise the message names kept and total tracks
    // and the folder in the platform's separators.
    const QString text =
        outcome->singleFile
            ? translate(QStringLiteral("exportFlow.bookCancelled"))
            : translate(QStringLiteral("exportFlow.cancelled"),
                        {{QStringLiteral("kept"), outcome->keptTracks},
                         {QStringLiteral("total"), outcome->totalTracks},
                         {QStringLiteral("folder"), QDir::toNativeSeparators(outcome->folder)}});
    logging::info(text);
    Notification notification;
    notification.type = NotificationType::Info;
    notification.description = text;
    m_window.notify(notification);
}

void WindowAssembly::openHelp() {
    ShortcutRouter* router = m_window.shortcuts();
    // Asked again while a help dialog is open, openHelpDialog returns that same dialog, which the
    // property below recognises.
    HelpDialog* dialog = openHelpDialog(m_window, activeLanguage());
    if (!dialog || !router)
        return;
    router->setHelpOpen(true);
    if (dialog->property("tessalyHelpFollowed").toBool())
        return; // the open dialog was brought forward
    // Marks the dialog so a later call does not connect it twice; both finished and destroyed
    // clear the router's help state.
    dialog->setProperty("tessalyHelpFollowed", true);
    connect(dialog, &QDialog::finished, router, [router] { router->setHelpOpen(false); });
    connect(dialog, &QObject::destroyed, router, [router] { router->setHelpOpen(false); });
}

bool WindowAssembly::eventFilter(QObject* watched, QEvent* event) {
    // Only the window's own events are handled; everything else passes on.
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        const QStringList paths = localPaths(drag->mimeData());
        // A drag without local files is not taken, so the window's normal handling applies.
        if (paths.isEmpty())
            return false;
        drag->acceptProposedAction();
        m_drop->handleEnter(paths, drag->position());
        return true;
    }
    // Once a drag was entered, moves, leaves and drops are always consumed.
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        drag->acceptProposedAction();
        m_drop->handleOver(drag->position());
        return true;
    }
    case QEvent::DragLeave:
        m_drop->handleLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        // The drop reads the paths again from its own mime data.
        m_drop->handleDrop(localPaths(drop->mimeData()), drop->position());
        return true;
    }
    default:
        return false;
    }
}

} // namespace tessaly::ui

namespace tessaly::ui {

namespace {

// The window's devices and working state, living as long as the window.
class WindowSession : public QObject {
public:
    // Members start in declaration order, so the store, dialogs and player exist before the
    // Workspace is given pointers to them; the player is a child of the session.
    WindowSession(MainWindow& window, CommandBridge& bridge)
        : QObject(&window), m_window(window), m_files(&window), m_folders(&window),
          m_player(new QtAudioPlayer(this)) {
        m_workspace = std::make_unique<Workspace>(
            bridge, WorkspaceDevices{&m_files, &m_folders, m_player, &m_store});
        // The assembly's parent is the window, and it uses the system's save dialog.
        m_assembly = new WindowAssembly(window, *m_workspace, bridge);
        // The window deletes its children in the order they were added, and
        // the panels of a frame read the workspace until they are gone: keep
        // this object behind the newest frame.
        connect(&window, &MainWindow::frameRendered, this, [this] {
            // Leaving and rejoining the window moves the session to the end of the window's
            // children.
            setParent(nullptr);
            setParent(&m_window);
        });
    }
    ~WindowSession() override {
        // The assembly goes before the workspace it refers to; if the window already destroyed it,
        // the QPointer is null and the delete does nothing.
        delete m_assembly;
        m_workspace.reset();
    }
    WindowAssembly& assembly() const { return *m_assembly; }

private:
    MainWindow& m_window;
    SettingsPreferenceStore m_store;
    QtAudioFileDialog m_files;
    QtDirectoryChooser m_folders;
    QtAudioPlayer* m_player;
    std::unique_ptr<Workspace> m_workspace;
    QPointer<WindowAssembly> m_assembly;
};

} // namespace

WindowAssembly& assembleMainWindow(MainWindow& window, CommandBridge& bridge) {
    // The window owns the session through Qt parenting; the caller gets only the assembly.
    auto* session = new WindowSession(window, bridge);
    return session->assembly();
}

} // namespace tessaly::ui
