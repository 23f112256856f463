#include "backend/src/menu/menu.h"

#include <QMainWindow>

namespace tessaly::backend::menu {

void install_menu(QMainWindow& /*window*/) {}

} // namespace tessaly::backend::menu
