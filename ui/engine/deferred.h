#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tessaly::ui {

// A result that is settled once and may be awaited by any number of
// coroutines (a QCoro::Task hands its value to one awaiter only). Awaiters are
// resumed on the next turn of the event loop, in the order they began to wait,
// so settling never runs foreign code in the middle of the settler's work.
template <typename T> class Deferred {
    struct State {
        bool settled = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiting;
    };

public:
    Deferred() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled; }

    void resolve(T value) {
        if (m_state->settled)
            return;
        m_state->value = std::move(value);
        settle();
    }

    void reject(std::exception_ptr error) {
        if (m_state->settled)
            return;
        m_state->error = std::move(error);
        settle();
    }

    // The awaiter keeps a plain pointer (no destructor inside co_await); the
    // awaited Deferred must be a named local of the awaiting coroutine.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->settled; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };
    Awaiter operator co_await() const noexcept { return Awaiter{m_state.get()}; }

private:
    void settle() {
        m_state->settled = true;
        std::vector<std::coroutine_handle<>> waiting;
        waiting.swap(m_state->waiting);
        for (auto handle : waiting) {
            // The state outlives the queued call even if this Deferred is gone.
            auto keep = m_state;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [keep, handle]() { handle.resume(); },
                Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace tessaly::ui
