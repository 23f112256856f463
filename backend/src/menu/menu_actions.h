#pragma once

#include <QKeySequence>

class QAction;
class QMainWindow;
class QWidget;

namespace tessaly::backend::menu {

// The editing commands of the Edit menu: each goes to the focused widget, through
// its slot of the same name when it has one (line and text edits, spin boxes),
// otherwise as the platform's key for the command. `origin` is the menu item that
// asked, if any.
enum class EditCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };
void send_edit_command(EditCommand command, QAction* origin = nullptr);
QKeySequence::StandardKey edit_command_key(EditCommand command);

// The window commands of the View and Window menus.
void toggle_full_screen(QMainWindow& window);
void toggle_zoom(QMainWindow& window);

// Brings the window back from hidden or minimised. Returns an error text when
// the window system did not map it.
QString show_window(QWidget& window);

// Shows the About panel: the product name and the version.
void show_about_panel(QMainWindow& window, const QString& title);

} // namespace tessaly::backend::menu
