/*
 * Runs one external program as a coroutine and collects its stdout and stderr as decoded text. New
 * pieces go to optional handlers, batched through a zero-delay timer. Each child leads its own
 * process group, may start at lower priority, and is killed with its group when its cancellation
 * signal fires, when the wait fails, or when the application quits. Quitting works through the
 * registry of processes not yet waited for. The result carries the exit code or terminating signal
 * plus the complete output; a failed start, or a signal set before the start, ends in a thrown
 * Failure.
 */
#include "ui/engine/process_run.h"

#include "core/failure.h"
#include "ui/engine/deferred.h"
#include "ui/engine/utf8_stream_decoder.h"
#include "ui/i18n/message_catalogue.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace tessaly::ui {

namespace {

struct ProcessExit {
    // Only one of code and signal is set: code on a normal exit, signal on a crash.
    std::optional<int> code;
    std::optional<int> signal;
};

// Processes started here that have not been waited for yet (UI thread only).
QSet<QProcess*>& runningProcesses() {
    // Holds raw pointers; runProcess removes its entry before its QProcess is destroyed.
    static QSet<QProcess*> processes;
    return processes;
}

void killProcess(QProcess* process) {
    if (process->state() == QProcess::NotRunning)
        return;
    // The child leads its own process group: killing the group also ends
    // anything it started. Failures to kill are of no further interest.
    const qint64 pid = process->processId();
    // The pid is 0 when no process was started. A negative pid addresses the whole group, and
    // process->kill() then also ends the direct child.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process->kill();
}

void connectQuitHook() {
    static bool connected = false;
    auto* app = QCoreApplication::instance();
    // Without an application instance, connected stays false, so a later run tries again.
    if (connected || !app)
        return;
    connected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, []() { killAllRunningProcesses(); });
}

// Output collected from one process, with the pending pieces that the next
// flush hands to the handlers.
struct Streams {
    Utf8StreamDecoder stdoutDecoder;
    Utf8StreamDecoder stderrDecoder;
    QString stdoutText;
    QString stderrText;
    // Text not yet handed to a handler; stdoutText and stderrText keep everything.
    QString pendingStdout;
    QString pendingStderr;
    TextHandler onStdout;
    TextHandler onStderr;
    QTimer flushTimer;

    void takeStdout(const QString& text) {
        stdoutText += text;
        // Without a handler, or with an empty piece, nothing is queued, yet the full text still
        // accumulates.
        if (onStdout && !text.isEmpty()) {
            pendingStdout += text;
            requestFlush();
        }
    }
    void takeStderr(const QString& text) {
        stderrText += text;
        if (onStderr && !text.isEmpty()) {
            pendingStderr += text;
            requestFlush();
        }
    }
    void requestFlush() {
        // A zero-delay single shot: several reads before the event loop turns are coalesced into
        // one delivery per stream.
        if (!flushTimer.isActive())
            flushTimer.start(0);
    }
    static void deliver(const TextHandler& handler, QString& pending) {
        if (pending.isEmpty())
            return;
        // Pending text is cleared before the call, so a throwing or re-entrant handler never
        // receives the same text twice.
        const QString piece = std::exchange(pending, QString());
        try {
            handler(piece);
        } catch (...) {
            // A failing handler must not break the run.
        }
    }
    void flush() {
        // Everything pending is delivered now, so any scheduled timer delivery is dropped.
        flushTimer.stop();
        deliver(onStdout, pendingStdout);
        deliver(onStderr, pendingStderr);
    }
};

} // namespace

int killAllRunningProcesses() {
    int killed = 0;
    // Iterates a copy so that the set may change during the loop. Only processes still running are
    // counted.
    const auto processes = runningProcesses();
    for (QProcess* process : processes) {
        if (process->state() != QProcess::NotRunning) {
            killProcess(process);
            ++killed;
        }
    }
    return killed;
}

QCoro::Task<ProcessResult> runProcess(QString program, QStringList args, ExecutionOptions options) {
    // The lambdas capture raw, which stays valid because every connection to the process is cut
    // before the frame ends.
    auto streams = std::make_shared<Streams>();
    streams->onStdout = options.onStdout;
    streams->onStderr = options.onStderr;
    streams->flushTimer.setSingleShot(true);
    Streams* raw = streams.get();
    QObject::connect(&streams->flushTimer, &QTimer::timeout, [raw]() { raw->flush(); });

    auto process = std::make_unique<QProcess>();
    QProcess* proc = process.get();
    proc->setProgram(program);
    proc->setArguments(args);
    proc->setStandardInputFile(QProcess::nullDevice());
    // Runs in the child before the program starts. The new process group lets killProcess reach
    // anything the program spawns.
    proc->setChildProcessModifier([yields = options.yieldsToWindow]() {
        ::setpgid(0, 0);
        if (yields) {
            // Relative to Tessaly's own niceness; a failure leaves it as is.
            [[maybe_unused]] const int niceness = ::nice(kYieldingNiceness);
        }
#ifdef __linux__
        // Should Tessaly itself die, the kernel ends FFmpeg too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    });

    Deferred<ProcessExit> exited;
    QObject::connect(proc, &QProcess::readyReadStandardOutput, [raw, proc]() {
        raw->takeStdout(raw->stdoutDecoder.decode(proc->readAllStandardOutput()));
    });
    QObject::connect(proc, &QProcess::readyReadStandardError, [raw, proc]() {
        raw->takeStderr(raw->stderrDecoder.decode(proc->readAllStandardError()));
    });
    QObject::connect(proc, &QProcess::finished,
                     [exited](int code, QProcess::ExitStatus status) mutable {
                         ProcessExit exit;
                         if (status == QProcess::NormalExit)
                             exit.code = code;
                         else
                             exit.signal = code; // the terminating signal on Unix
                         exited.resolve(exit);
                     });
    QObject::connect(proc, &QProcess::errorOccurred,
                     [exited, proc](QProcess::ProcessError error) mutable {
                         // A crash is followed by `finished`; only a failed
                         // start ends the wait here.
                         if (error == QProcess::FailedToStart)
                             exited.reject(std::make_exception_ptr(Failure(proc->errorString())));
                     });

    // Checked before the process is registered or started, so a cancelled job spawns nothing.
    if (options.signal && options.signal->isSet())
        throw Failure(translate(QStringLiteral("ffmpeg.abortedBeforeStart")));

    runningProcesses().insert(proc);
    connectQuitHook();
    // Read-only, because standard input is the null device.
    proc->start(QIODevice::ReadOnly);
    int listener = 0;
    if (options.signal) {
        // The listener kills the process on a later cancel, and the re-check covers a signal set
        // before the listener was attached.
        listener = options.signal->addListener([proc]() { killProcess(proc); });
        if (options.signal->isSet())
            killProcess(proc);
    }

    std::optional<ProcessExit> exit;
    std::exception_ptr failure;
    try {
        ProcessExit result = co_await exited;
        exit = result;
    } catch (...) {
        failure = std::current_exception();
    }
    // After a failed wait, any process left running is killed; killProcess returns at once for one
    // that is not running.
    if (failure)
        killProcess(proc);

    // Whatever happened: take what is still buffered, flush at once, and
    // detach everything from the process.
    raw->takeStdout(raw->stdoutDecoder.decode(proc->readAllStandardOutput()));
    raw->takeStderr(raw->stderrDecoder.decode(proc->readAllStandardError()));
    // finish() hands over whatever the decoders still hold at the end of each stream.
    raw->takeStdout(raw->stdoutDecoder.finish());
    raw->takeStderr(raw->stderrDecoder.finish());
    raw->flush();
    if (options.signal)
        options.signal->removeListener(listener);
    // No late signal may reach raw or exited once this frame ends.
    QObject::disconnect(proc, nullptr, nullptr, nullptr);
    runningProcesses().remove(proc);
    // Waits up to 5000 ms so that a killed process has ended before its QProcess is destroyed.
    if (proc->state() != QProcess::NotRunning)
        proc->waitForFinished(5000);

    if (failure)
        std::rethrow_exception(failure);
    ProcessResult result;
    // exit is set here, since the co_await either returned a value or threw into failure.
    result.code = exit->code;
    result.signal = exit->signal;
    result.stdoutText = std::move(raw->stdoutText);
    result.stderrText = std::move(raw->stderrText);
    co_return result;
}

} // namespace tessaly::ui
