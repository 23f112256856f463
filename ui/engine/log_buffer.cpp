/*
 * Holds log lines in a deque capped at kMaxLines, trimming from the front. Every real change bumps
 * the version, calls the listeners and then emits changed.
 */
#include "ui/engine/log_buffer.h"

#include <QPointer>

namespace tessaly::ui {

void LogBuffer::append(const QString& line) {
    if (line.isEmpty())
        return;
    m_lines.push_back(line);
    // For example, with 10000 lines stored, appending the 10001st drops exactly the oldest line.
    while (m_lines.size() > static_cast<size_t>(kMaxLines))
        m_lines.pop_front();
    notify();
}

void LogBuffer::clear() {
    if (m_lines.empty())
        return;
    m_lines.clear();
    notify();
}

QStringList LogBuffer::snapshot() const {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(m_lines.size()));
    for (const QString& line : m_lines)
        lines.append(line);
    return lines;
}

std::function<void()> LogBuffer::subscribe(std::function<void()> listener) {
    const int handle = m_nextListener++;
    m_listeners.emplace(handle, std::move(listener));
    QPointer<LogBuffer> self(this);
    return [self, handle]() {
        if (self)
            self->m_listeners.erase(handle);
    };
}

void LogBuffer::notify() {
    ++m_version;
    // Iterates a copy so that a listener may unsubscribe while being called. The count check skips
    // listeners removed during the loop.
    const auto listeners = m_listeners;
    for (const auto& [handle, listener] : listeners)
        if (m_listeners.count(handle))
            listener();
    emit changed();
}

} // namespace tessaly::ui
