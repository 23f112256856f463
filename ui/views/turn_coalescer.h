#pragma once

#include <QObject>
#include <functional>

namespace tessaly::ui {

// Runs an action once on the next event-loop turn, however often it is asked
// for before then: a burst of job changes (a large import queues a thousand
// jobs) then costs one refresh. A direct run of the action in between makes
// the queued one unnecessary: call `done()` from it.
class TurnCoalescer {
public:
    TurnCoalescer(QObject* context, std::function<void()> action)
        : m_context(context), m_action(std::move(action)) {}

    void request() {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (m_queued)
                    m_action();
            },
            Qt::QueuedConnection);
    }
    void done() { m_queued = false; }

private:
    QObject* m_context;
    std::function<void()> m_action;
    bool m_queued = false;
};

} // namespace tessaly::ui
