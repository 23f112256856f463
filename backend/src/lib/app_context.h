#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace tessaly::backend {

// How the one main window is made: it is created hidden from this and shown
// only by show_main_window.
struct WindowConfig {
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Tessaly");
    QSize initialSize{1100, 600};
    QSize minimumSize{950, 600};
    bool visible = false;
};

// The embedded application context: window configuration and the table of
// embedded UI assets.
struct AppContext {
    WindowConfig window;
    QStringList assets;
};

AppContext build_app_context();

// Runs `build` on a thread with an 8 MiB stack and waits for it. Returns
// false when the thread cannot be created; `failed` is set when the build threw.
bool run_on_large_stack(const std::function<void()>& build, bool& failed);

} // namespace tessaly::backend
