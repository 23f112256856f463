#pragma once

#include "core/log.h"
#include "ui/engine/log_buffer.h"

#include <QObject>
#include <functional>

namespace tessaly::ui {

// Wraps the logging facility: every line still reaches stderr, and is also
// kept in the LogBuffer with its level prefix ("[WARN] text"), forwarded to
// the backend log, and for warn and error raises a notification request for
// the main window. Lines logged while one is being captured (by a listener,
// the forwarder or a notification) reach stderr only.
class ConsoleCapture : public QObject {
    Q_OBJECT
public:
    // Receives the text without prefix and the backend level of the line.
    using Forwarder = std::function<void(LogLevel, const QString&)>;

    explicit ConsoleCapture(QObject* parent = nullptr);
    ~ConsoleCapture() override; // restores the previous sink when installed

    // The capture of the running application.
    static ConsoleCapture& shared();

    // Becomes the sink of the logging facility. A second call does nothing
    // and returns false.
    bool install(Forwarder forwarder = {});
    bool isInstalled() const { return m_installed; }

    LogBuffer& buffer() { return m_buffer; }
    const LogBuffer& buffer() const { return m_buffer; }

    // "[LOG] ", "[DEBUG] ", "[INFO] ", "[WARN] ", "[ERROR] ".
    static QString prefixOf(LogLevel level);
    // log and info go to info; the others keep their level.
    static LogLevel backendLevelOf(LogLevel level);

    // Captures one line as the sink does (also usable without installing).
    void capture(LogLevel level, const QString& message);

signals:
    // For warn (a warning) and error (an error): the main window shows the
    // text as a notification.
    void notificationRequested(tessaly::LogLevel level, const QString& text);

private:
    LogBuffer m_buffer;
    Forwarder m_forwarder;
    LogSink m_previous;
    bool m_installed = false;
    bool m_capturing = false;
};

} // namespace tessaly::ui
