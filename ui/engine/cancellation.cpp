#include "ui/engine/cancellation.h"

namespace tessaly::ui {

JobCancelledError::JobCancelledError(QString jobId)
    : Failure(QStringLiteral("Job %1 was cancelled.").arg(jobId)), m_jobId(std::move(jobId)) {}

void CancellationSignal::set() {
    if (m_set)
        return;
    m_set = true;
    // One-shot: take the listeners out first, so a listener that removes
    // itself or adds another does not disturb the walk.
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (auto& [handle, listener] : listeners)
        listener();
}

int CancellationSignal::addListener(std::function<void()> listener) {
    const int handle = m_nextHandle++;
    if (!m_set)
        m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void CancellationSignal::removeListener(int handle) {
    m_listeners.erase(handle);
}

void CancellationSignal::throwIfCancelled() const {
    if (m_set)
        throw JobCancelledError(m_jobId);
}

} // namespace tessaly::ui
