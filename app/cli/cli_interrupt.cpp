/*
 * Turns SIGINT and SIGTERM into a call of onInterrupt on the Qt event loop through a self-pipe.
 * onSignal writes one byte to the pipe's write end; a QSocketNotifier on the read end drains the
 * pipe and calls the callback. The pipe ends are file-level state shared with the signal handler.
 * The destructor restores the default handlers before it closes the ends.
 */
#include "app/cli/cli_interrupt.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessaly::cli {

namespace {

int pipeEnds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler; a full pipe already wakes the loop.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

} // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt, QObject* parent)
    : QObject(parent), m_onInterrupt(std::move(onInterrupt)) {
    // If the pipe cannot be created, no notifier or handlers are installed, and both signals keep
    // their default action.
    if (::pipe(pipeEnds) != 0)
        return;
    // Non-blocking ends keep the handler's write from blocking on a full pipe and let the drain
    // loop stop once the pipe is empty.
    for (int end : pipeEnds) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Drains every pending byte, so several signals that arrive before the loop wakes give a
        // single callback.
        while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        if (m_onInterrupt)
            m_onInterrupt();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

InterruptWatcher::~InterruptWatcher() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace tessaly::cli
