#pragma once

#include "core/failure.h"

#include <QString>
#include <functional>
#include <map>

namespace tessaly::ui {

// What everyone waiting for a cancelled job receives. Callers test for this
// type to stay silent: a cancellation is never shown to the user.
class JobCancelledError : public Failure {
public:
    explicit JobCancelledError(QString jobId);

    static QString name() { return QStringLiteral("JobCancelledError"); }
    const QString& jobId() const noexcept { return m_jobId; }

private:
    QString m_jobId;
};

// A one-shot flag owned by the scheduler for each running job. Setting it
// calls every registered listener once (the FFmpeg runner kills its process
// from one); a listener added after the flag is set is not called.
class CancellationSignal {
public:
    explicit CancellationSignal(QString jobId = {}) : m_jobId(std::move(jobId)) {}
    CancellationSignal(const CancellationSignal&) = delete;
    CancellationSignal& operator=(const CancellationSignal&) = delete;

    bool isSet() const { return m_set; }
    const QString& jobId() const { return m_jobId; }

    // Sets the flag and calls the listeners in registration order; a second
    // call does nothing.
    void set();

    // Returns a handle for removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int handle);

    // Fails with JobCancelledError when the flag is set (between steps of a
    // long body).
    void throwIfCancelled() const;

private:
    QString m_jobId;
    bool m_set = false;
    int m_nextHandle = 1;
    std::map<int, std::function<void()>> m_listeners;
};

} // namespace tessaly::ui
