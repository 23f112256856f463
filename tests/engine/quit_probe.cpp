// A tiny Tessaly process for one test: it starts a stand-in FFmpeg through the
// runner inside a job and quits the application while it runs. The test then
// checks that the stand-in did not outlive it.
#include "backend/src/app_state.h"
#include "backend/src/binary_overrides.h"
#include "backend/src/commands.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_kind_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace tessaly;
using namespace tessaly::ui;

namespace {
QCoro::Task<std::any> runStandIn(FfmpegRunner* runner, JobContext context) {
    ExecutionOptions options = context.execution;
    options.onStdout = [](const QString&) { QCoreApplication::quit(); };
    const QStringList args;
    QCoro::Task<ProcessResult> run = runner->run(args, options);
    co_await run;
    co_return std::any{};
}
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString standIn = QString::fromLocal8Bit(argv[1]);
    if (backend::binary_overrides::configure_external_binary_wrappers(app_paths::cacheDirectory(),
                                                                      standIn))
        return 3;
    CommandBridge bridge;
    backend::AppCliState state;
    state.ffmpegPath = standIn;
    backend::register_backend_commands(bridge, state);
    FfmpegRunner runner(bridge);
    JobRunners runners(JobScheduler::shared());
    runners.exportTracks.start(
        [&runner](JobContext context) { return runStandIn(&runner, std::move(context)); });
    QTimer::singleShot(30000, &app, []() { QCoreApplication::exit(4); });
    const int code = app.exec();
    if (code != 0)
        return code;
    // The stand-in must be gone before this process ends (the kernel would
    // end it with us anyway, which is not what is checked here).
    QFile pidFile(QString::fromLocal8Bit(argv[2]));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 5;
    const QByteArray pid = pidFile.readAll().trimmed();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z')
            return 0;
        QThread::msleep(20);
    }
    return 6; // still running after the application quit
}
