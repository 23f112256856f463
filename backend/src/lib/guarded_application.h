#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace tessaly::backend {

// The application object of the window. An exception that leaves an event
// handler or a slot would otherwise unwind through Qt's event loop and end
// the process; here it is caught and handed to the handler (the main
// window's error screen), and the event counts as not handled.
class GuardedApplication : public QApplication {
public:
    using ExceptionHandler = std::function<void(const std::exception& error, QObject* receiver)>;

    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;

    // Without a handler a caught exception is only logged.
    void setExceptionHandler(ExceptionHandler handler);
    // The running GuardedApplication, if the application is one.
    static GuardedApplication* current();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void handle(const std::exception& error, QObject* receiver);

    ExceptionHandler m_handler;
};

} // namespace tessaly::backend
