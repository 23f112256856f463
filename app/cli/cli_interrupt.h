#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tessaly::cli {

// Turns SIGINT (Ctrl+C) and SIGTERM into a call on the event loop: the
// handler only writes a byte into a pipe, and a socket notifier reads it.
class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt, QObject* parent = nullptr);
    ~InterruptWatcher() override;

private:
    std::function<void()> m_onInterrupt;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tessaly::cli
