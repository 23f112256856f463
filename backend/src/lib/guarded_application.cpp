/*
 * Catches exceptions that escape Qt's event delivery in the application's notify and passes them
 * to an optional handler. When there is no handler, or the handler itself throws, the error is
 * logged instead.
 */
#include "backend/src/lib/guarded_application.h"

#include "core/log.h"

#include <stdexcept>

namespace tessaly::backend {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GuardedApplication::~GuardedApplication() = default;

void GuardedApplication::setExceptionHandler(ExceptionHandler handler) {
    m_handler = std::move(handler);
}

GuardedApplication* GuardedApplication::current() {
    // Null when no application exists or when it is not a GuardedApplication.
    return dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        handle(error, receiver);
    } catch (...) {
        // Not a std::exception: no text to show, so the error screen's generic one.
        handle(std::runtime_error(""), receiver);
    }
    // Reached only after an exception was caught.
    return false;
}

void GuardedApplication::handle(const std::exception& error, QObject* receiver) {
    if (!m_handler) {
        logging::error(QStringLiteral("Unhandled UI error: ") + QString::fromUtf8(error.what()));
        return;
    }
    try {
        // A handler that throws is logged with the original error's text, not its own.
        m_handler(error, receiver);
    } catch (...) {
        // The boundary itself failed: nothing further can be shown.
        logging::error(QStringLiteral("Unhandled UI error: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tessaly::backend
