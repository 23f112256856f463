#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::backend {

// Windows by label; commands and the menu find the main window as "main".
class WindowRegistry {
public:
    void add(const QString& label, QWidget* window) { m_windows.insert(label, window); }
    QWidget* find(const QString& label) const { return m_windows.value(label).data(); }

private:
    QHash<QString, QPointer<QWidget>> m_windows;
};

// Registers show_main_window, which shows and focuses the window "main".
void register_window_commands(CommandBridge& bridge, WindowRegistry& windows);

} // namespace tessaly::backend
