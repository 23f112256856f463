#include "ui/engine/console_capture.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace tessaly::ui {

ConsoleCapture::ConsoleCapture(QObject* parent) : QObject(parent) {}

ConsoleCapture::~ConsoleCapture() {
    if (m_installed)
        logging::setSink(std::move(m_previous));
}

ConsoleCapture& ConsoleCapture::shared() {
    static ConsoleCapture* capture = new ConsoleCapture();
    return *capture;
}

bool ConsoleCapture::install(Forwarder forwarder) {
    if (m_installed)
        return false;
    m_installed = true;
    m_forwarder = std::move(forwarder);
    QPointer<ConsoleCapture> self(this);
    m_previous = logging::setSink([self](LogLevel level, const QString& message) {
        // The underlying output always gets the line, whatever happens next.
        logging::writeToStderr(level, message);
        if (!self)
            return;
        if (QThread::currentThread() != self->thread()) {
            // The buffer and its listeners belong to the UI thread.
            QMetaObject::invokeMethod(
                self.data(),
                [self, level, message]() {
                    if (self)
                        self->capture(level, message);
                },
                Qt::QueuedConnection);
            return;
        }
        self->capture(level, message);
    });
    return true;
}

QString ConsoleCapture::prefixOf(LogLevel level) {
    return QStringLiteral("[%1] ").arg(logLevelName(level).toUpper());
}

LogLevel ConsoleCapture::backendLevelOf(LogLevel level) {
    return level == LogLevel::Log ? LogLevel::Info : level;
}

void ConsoleCapture::capture(LogLevel level, const QString& message) {
    const QString text = message.trimmed();
    // A line logged while one is being captured (by a listener, the
    // forwarder or a notification) is not captured a second time.
    if (text.isEmpty() || m_capturing)
        return;
    m_capturing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_capturing};

    m_buffer.append(prefixOf(level) + text);
    if (m_forwarder) {
        try {
            m_forwarder(backendLevelOf(level), text);
        } catch (...) {
            // Forwarding failures are ignored.
        }
    }
    if (level == LogLevel::Warn || level == LogLevel::Error)
        emit notificationRequested(level, text);
}

} // namespace tessaly::ui
