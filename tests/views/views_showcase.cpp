// Opens the main window frame with sample rows, notifications and the
// inspector for screenshots under Xvfb (not a test). Arguments: "error" shows
// the error screen, "narrow" a 700-pixel window, "splash" keeps the splash, "export" shows the
// export overlay.
#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"
#include "core/failure.h"
#include "ui/engine/console_capture.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_scheduler.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/views/blocking_overlay.h"
#include "ui/views/bootstrap.h"
#include "ui/views/inspector_panel.h"
#include "ui/views/list_panel.h"
#include "ui/views/list_row.h"
#include "ui/views/main_window.h"
#include "ui/views/save_dialog.h"
#include "ui/views/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// Builds twelve file rows that cover each row style: row 2 playing, row 4 a failed analysis with a
// stop mark and error style, and rows 11 and 12 pending with shorter details. For row 3 the
// details read "43m 9s • 26 silences • mean -21.3 dB • max -1.2 dB", and the name is zero-padded
// to "Chapter 03".
QStandardItemModel* sampleFiles(QObject* parent) {
    auto* model = new QStandardItemModel(parent);
    for (int i = 1; i <= 12; ++i) {
        auto* item = new QStandardItem(
            QStringLiteral("Chapter %1 - The Long Road Home.mp3").arg(i, 2, 10, QLatin1Char('0')));
        item->setData(QStringLiteral("%1m %2s • %3 silences • mean -21.%4 dB • max -1.2 dB")
                          .arg(40 + i)
                          .arg(i * 3)
                          .arg(20 + i * 2)
                          .arg(i),
                      row_role::Secondary);
        item->setData(QStringLiteral("mp3, 44100 Hz, stereo"), Qt::ToolTipRole);
        if (i == 2)
            item->setData(true, row_role::Playing);
        // Row 4 replaces the details set above with the translated failure text.
        if (i == 4) {
            item->setData(translate(QStringLiteral("audio.analysisFailed")), row_role::Secondary);
            item->setData(QStringLiteral("🛑"), row_role::LeadingMark);
            item->setData(true, row_role::ErrorStyle);
        }
        if (i >= 11) {
            item->setData(QStringLiteral("%1m 0s • mean -20.1 dB").arg(30 + i),
                          row_role::Secondary);
            item->setData(true, row_role::Pending);
        }
        model->appendRow(item);
    }
    return model;
}

QStandardItemModel* sampleTracks(QObject* parent) {
    auto* model = new QStandardItemModel(parent);
    for (int i = 1; i <= 9; ++i) {
        auto* item = new QStandardItem(
            QStringLiteral("%1 The Long Road Home").arg(i, 2, 10, QLatin1Char('0')));
        // The seconds are i*7 modulo 60, so row 9 reads "1h 9m 3s".
        item->setData(QStringLiteral("1h %1m %2s").arg(i).arg(i * 7 % 60), row_role::Secondary);
        model->appendRow(item);
    }
    return model;
}

ListPanel* samplePanel(const QString& heading, QStandardItemModel* model, const QString& button) {
    auto* panel = new ListPanel;
    auto* header = makePanelHeader(makeLabel(heading, QStringLiteral("heading"), nullptr), panel);
    header->layout()->addWidget(makeButton(button, QStringLiteral("primary"), header));
    panel->setHeader(header);
    panel->setModel(model);
    // The model was created without a parent, so the panel takes ownership of it here.
    model->setParent(panel);
    return panel;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    selectLanguage(&systemLocaleName);
    ConsoleCapture::shared().install();

    // The bridge and dialog are declared before the window, so they are destroyed after it and
    // stay valid for every inspector the factory creates.
    CommandBridge bridge;
    backend::AppCliState state;
    backend::register_backend_commands(bridge, state);
    QtSaveFileDialog dialog;

    MainWindow window;
    // With "splash" the splash stays for a minute so it can be captured; otherwise it is skipped.
    window.setSplashDuration(args.contains("splash") ? 60000 : 0);
    window.setInspectorFactory([&] {
        return new InspectorPanel(JobScheduler::shared(), ConsoleCapture::shared().buffer(), bridge,
                                  dialog);
    });
    const bool error = args.contains("error");
    // In error mode the builder throws, so renderFrame shows the error screen instead of a frame.
    window.setFrameBuilder([error](MainFrame& frame) {
        if (error)
            throw Failure(
                QStringLiteral("Cannot read property of the track plan: index 12 is out of range"));
        frame.setAudioPanel(
            samplePanel(translate(QStringLiteral("audio.filesCount"), {{"count", 12}}) +
                            QStringLiteral(" • 9h 1m 38s"),
                        sampleFiles(nullptr), translate(QStringLiteral("audio.import"))));
        frame.setTrackPanel(samplePanel(translate(QStringLiteral("tracks.count"), {{"count", 9}}),
                                        sampleTracks(nullptr),
                                        translate(QStringLiteral("tracks.export"))));
    });
    routeLogNotifications(window);
    BlockingOverlay* overlay = nullptr;
    // The factory keeps the overlay it creates, so the export branch below can set its progress.
    window.addOverlayFactory([&overlay](MainFrame&) -> QWidget* {
        overlay = new BlockingOverlay(JobScheduler::shared());
        return overlay;
    });
    window.renderFrame();
    window.resize(args.contains("narrow") ? 700 : 1100, 760);
    window.show();
    // The inspector is opened only without "error", because a failed build leaves no frame.
    if (!error)
        window.frame()->setInspectorOpen(true);

    // Two held jobs and a few lines so the inspector has something to show.
    auto gate = std::make_shared<Deferred<int>>();
    // Each job awaits the shared gate, which is never resolved, so the jobs stay running; the
    // preview job goes to the Interactive queue and the analysis jobs to Background.
    for (const char* kind : {"analysis.silence", "analysis.volume", "preview.render"}) {
        RunRequest request;
        request.kind = QString::fromLatin1(kind);
        request.queue =
            request.kind.startsWith("preview") ? JobQueue::Interactive : JobQueue::Background;
        request.body = [gate](JobContext) -> QCoro::Task<std::any> {
            Deferred<int> open = *gate;
            const int value = co_await open;
            co_return std::any(value);
        };
        JobScheduler::shared().enqueueJob(request);
    }
    if (args.contains("export")) {
        RunRequest request;
        request.kind = job_kinds::kExportTracks;
        // A Blocking export job brings up the blocking overlay, whose progress is then set to
        // track 4 of 9.
        request.queue = JobQueue::Blocking;
        request.body = [gate](JobContext) -> QCoro::Task<std::any> {
            Deferred<int> open = *gate;
            const int value = co_await open;
            co_return std::any(value);
        };
        JobScheduler::shared().enqueueJob(request);
        overlay->setProgress(TrackExportProgress{4, 9, QStringLiteral("The Long Road Home"),
                                                 QStringLiteral("04 The Long Road Home.mp3")});
    }
    logging::info(QStringLiteral("app version: 1.0.9"));
    // The warning and error are logged 300 ms later, once the event loop is running and the window
    // is up.
    QTimer::singleShot(300, [] {
        logging::warn(
            QStringLiteral("2 dropped files were ignored because their format is not supported."));
        logging::error(QStringLiteral("Error exporting tracks: ffmpeg failed with code 1"));
    });
    return app.exec();
}
