#pragma once

class QMainWindow;

namespace tessaly::backend::menu {

// Installs the application menu bar into the main window.
void install_menu(QMainWindow& window);

} // namespace tessaly::backend::menu
