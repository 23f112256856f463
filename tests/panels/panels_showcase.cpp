// Opens the real window over generated audio for screenshots under Xvfb (not
// a test). Arguments: "files" imports twelve generated files (one of them
// damaged with "broken"), "export" exports them once analysed so the overlay
// shows its progress, "boundary" and "popover" open the file-boundary list
// and the exact track length, "drop" holds a drag over the list, "help" the guide, "play" previews
// the second track, "inspector" opens the inspector, "narrow" makes a 700-pixel window.
// TESSALY_THEME=light|dark and the locale (LANG=de_DE.UTF-8) pick the look.
#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "tests/support/fixtures.h"
#include "ui/engine/console_capture.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_scheduler.h"
#include "ui/export/preview_player.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/session/memory_preference_store.h"
#include "ui/session/workspace.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/bootstrap.h"
#include "ui/views/main_window.h"
#include "ui/views/panels/audio_list_panel.h"
#include "ui/views/panels/qt_devices.h"
#include "ui/views/panels/toolbar.h"
#include "ui/views/panels/track_length_control.h"
#include "ui/views/panels/track_panel.h"
#include "ui/views/panels/window_assembly.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

QStringList sampleFiles(bool withBroken) {
    const QString dir = QDir::tempPath() + QStringLiteral("/tessaly-showcase");
    QDir().mkpath(dir);
    QStringList paths;
    using P = test::FixturePiece;
    for (int i = 1; i <= 12; ++i) {
        const bool broken = withBroken && i == 7;
        const QString name = broken ? QStringLiteral("Chapter 07 - Interlude.mp3")
                                    : QStringLiteral("Chapter %1 - The Long Road Home.mp3")
                                          .arg(i, 2, 10, QLatin1Char('0'));
        const QString path = dir + u'/' + name;
        if (!QFile::exists(path)) {
            if (broken) {
                QFile damaged(path);
                damaged.open(QIODevice::WriteOnly);
                damaged.write(QByteArray(4096, 'x'));
            } else {
                QList<P> pieces;
                for (int k = 0; k < 3 + i % 4; ++k)
                    pieces << P{P::Tone, 20.0 + 7 * ((i + k) % 5)} << P{P::Silence, 1.2};
                test::makeAudioFixture(path, pieces);
            }
        }
        paths << path;
    }
    return paths;
}

// Answers the export folder dialog with a fresh temporary folder.
struct TempFolderChooser : DirectoryChooser {
    QTemporaryDir dir;
    std::optional<QString> chooseDirectory(const QString&, const QString&) override {
        return dir.path();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    selectLanguage(&systemLocaleName);
    ConsoleCapture::shared().install();

    CommandBridge bridge;
    backend::register_backend_commands(bridge, backend::AppCliState{});
    MemoryPreferenceStore store;
    QtAudioFileDialog files;
    TempFolderChooser folders;
    QtAudioPlayer player;
    Workspace workspace(bridge, WorkspaceDevices{&files, &folders, &player, &store});

    MainWindow window;
    window.setSplashDuration(0);
    auto* assembly = new WindowAssembly(window, workspace, bridge);
    if (args.contains("noinspector"))
        window.setInspectorFactory({});
    routeLogNotifications(window);
    window.renderFrame();
    window.resize(args.contains("narrow") ? 700 : 1400, 900);
    window.show();

    if (args.contains("files")) {
        workspace.settings().setTargetTrackLengthSeconds(180, false);
        workspace.importPaths(sampleFiles(args.contains("broken")))
            .then([](const QList<AudioFileEntry>&) {});
        auto* clock = new QElapsedTimer;
        clock->start();
        const bool exporting = args.contains("export");
        const bool playing = args.contains("play");
        QObject::connect(
            &workspace, &Workspace::changed, &workspace, [&workspace, clock, exporting, playing] {
                if (!workspace.library().audioFiles().isEmpty() &&
                    workspace.analysis().pendingAnalysisFileIds().isEmpty() && clock->isValid()) {
                    fprintf(stderr, "SHOWCASE analysis done after %lld ms\n", clock->elapsed());
                    clock->invalidate();
                    if (playing) {
                        workspace.preview()
                            .handleTrackPreview(workspace.tracks().value(1), 1)
                            .then([] {});
                    }
                    if (exporting) {
                        // A real export, re-encoded so that it runs long enough to be seen.
                        QStringList paths;
                        for (const auto& file : workspace.library().audioFiles())
                            paths << file.path;
                        workspace.settings().setAudioEncodingPreset(QStringLiteral("vbr_high"),
                                                                    paths);
                        workspace.exportTracks().then([] {});
                    }
                }
            });
    }
    // Open pieces of the window a screenshot should show.
    if (args.contains("boundary"))
        QTimer::singleShot(1500, assembly,
                           [assembly] { assembly->trackPanel()->boundaryBox()->showPopup(); });
    if (args.contains("popover"))
        QTimer::singleShot(1500, assembly,
                           [assembly] { assembly->toolbar()->trackLength()->openPopover(); });
    if (args.contains("drop")) {
        // A drag held over the list, as a file manager would send it.
        QTimer::singleShot(1500, assembly, [&window, assembly] {
            auto* mime = new QMimeData;
            mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/book.mp3"))});
            const QPointF at = assembly->audioPanel()->dropAreaInWindow().center();
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, {});
            QApplication::sendEvent(&window, &enter);
        });
    }
    if (args.contains("help"))
        QTimer::singleShot(1500, assembly, [assembly] { assembly->openHelp(); });
    if (args.contains("inspector"))
        window.frame()->setInspectorOpen(true);
    const int code = app.exec();
    return code;
}
