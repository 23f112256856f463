#pragma once

#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/command_bridge.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace tessaly::test {

// Runs the event loop until `done` holds; gives up after a generous limit so a
// broken test fails instead of hanging.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void pumpEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A bridge with the backend's own commands (file commands, the FFmpeg
// override) and a show_main_window that shows `window`, or fails with
// `showError` when one is given.
inline std::unique_ptr<CommandBridge> makeViewsBridge(QWidget* window,
                                                      std::optional<QString> ffmpegPath = {},
                                                      std::optional<QString> showError = {}) {
    auto bridge = std::make_unique<CommandBridge>();
    backend::AppCliState state;
    state.ffmpegPath = std::move(ffmpegPath);
    backend::register_backend_commands(*bridge, state);
    CommandSpec show;
    show.name = QStringLiteral("show_main_window");
    show.thread = CommandThread::Main;
    show.handler = [window, showError](const QJsonObject&) {
        if (showError)
            return CommandReply::fail(*showError);
        window->show();
        return CommandReply::ok();
    };
    bridge->registerCommand(show);
    return bridge;
}

} // namespace tessaly::test
