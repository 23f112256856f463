/*
 * Registers show_main_window, whose handler looks up the "main" window when the command runs and
 * reports each failure as a reply. The registry is captured by reference, so it must outlive the
 * bridge's use of this command.
 */
#include "backend/src/lib/window_registry.h"

#include "core/command_bridge.h"

namespace tessaly::backend {

void register_window_commands(CommandBridge& bridge, WindowRegistry& windows) {
    bridge.registerCommand(
        {QStringLiteral("show_main_window"),
         {},
         CommandThread::Main,
         [&windows](const QJsonObject&) {
             QWidget* window = windows.find(QStringLiteral("main"));
             // find yields null both for an unknown label and for a widget that has since been
             // deleted, because the registry holds QPointers.
             if (!window)
                 return CommandReply::fail(QStringLiteral("Main window is unavailable."));
             window->show();
             // show() can return without the window being mapped. This is checked before raise()
             // and activateWindow(), which would do nothing useful on a hidden window.
             if (!window->isVisible())
                 return CommandReply::fail(QStringLiteral(
                     "Failed to show main window: the window system refused to map it"));
             window->raise();
             window->activateWindow();
             return CommandReply::ok();
         }});
}

} // namespace tessaly::backend
