#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace tessaly::test {

// Drives a task to completion in a nested event loop and returns its value;
// rethrows the task's exception (QCoro::waitFor would hang on one).
template <typename T> T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    task.then(
        [&](T result) {
            value = std::move(result);
            done = true;
            loop.quit();
        },
        [&](const std::exception&) {
            error = std::current_exception();
            done = true;
            loop.quit();
        });
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<void> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    task.then(
        [&]() {
            done = true;
            loop.quit();
        },
        [&](const std::exception&) {
            error = std::current_exception();
            done = true;
            loop.quit();
        });
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace tessaly::test
