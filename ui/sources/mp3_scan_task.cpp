#include "ui/sources/mp3_scan_task.h"

#include "core/failure.h"
#include "ui/engine/process_types.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tessaly::ui {

QThreadPool& mp3ScanPool() {
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        return created;
    }();
    return *pool;
}

namespace {

using StopFlag = std::shared_ptr<std::atomic_bool>;

// A scan is background work: its thread steps back (on Linux niceness is
// per thread), so that the window's thread gets a core at once during a
// large import, when hundreds of scans run back to back.
void yieldToWindowOnce() {
#ifdef __linux__
    thread_local bool yielded = false;
    if (!yielded) {
        yielded = true;
        const int thread = int(::syscall(SYS_gettid));
        ::setpriority(PRIO_PROCESS, thread,
                      ::getpriority(PRIO_PROCESS, thread) + kYieldingNiceness);
    }
#endif
}

// Runs on a pool thread: every exception becomes part of the outcome, since
// a QFuture would turn it into an unhandled-exception wrapper.
Mp3ScanOutcome scanOnWorker(const QString& path, const StopFlag& stop) {
    yieldToWindowOnce();
    Mp3ScanOutcome outcome;
    try {
        outcome.scan = scanMp3File(path, [&stop] { return stop->load(); });
    } catch (const JobCancelledError&) {
        outcome.cancelled = true;
    } catch (const std::exception& error) {
        outcome.error = failureText(error);
    } catch (...) {
        outcome.error = QStringLiteral("MP3 frame scan failed.");
    }
    return outcome;
}

} // namespace

QCoro::Task<Mp3ScanOutcome> scanMp3InBackground(QString path,
                                                std::shared_ptr<CancellationSignal> signal) {
    const StopFlag stop = std::make_shared<std::atomic_bool>(signal && signal->isSet());
    const int listener = signal ? signal->addListener([stop] { stop->store(true); }) : 0;
    QFuture<Mp3ScanOutcome> scanning = QtConcurrent::run(&mp3ScanPool(), scanOnWorker, path, stop);
    Mp3ScanOutcome outcome = co_await scanning;
    if (signal)
        signal->removeListener(listener);
    co_return outcome;
}

} // namespace tessaly::ui
