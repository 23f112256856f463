#include "backend/src/menu/menu_actions.h"

#include "core/app_paths.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>

namespace tessaly::backend::menu {

namespace {

const char* slot_name(EditCommand command) {
    switch (command) {
    case EditCommand::Undo:
        return "undo";
    case EditCommand::Redo:
        return "redo";
    case EditCommand::Cut:
        return "cut";
    case EditCommand::Copy:
        return "copy";
    case EditCommand::Paste:
        return "paste";
    case EditCommand::SelectAll:
        return "selectAll";
    }
    return "";
}

// The widget an editing command is meant for: the application's focus widget,
// or the one the active window would give focus to.
QWidget* edit_target() {
    if (QWidget* focused = QApplication::focusWidget())
        return focused;
    if (QWidget* active = QApplication::activeWindow())
        return active->focusWidget();
    return nullptr;
}

} // namespace

QKeySequence::StandardKey edit_command_key(EditCommand command) {
    switch (command) {
    case EditCommand::Undo:
        return QKeySequence::Undo;
    case EditCommand::Redo:
        return QKeySequence::Redo;
    case EditCommand::Cut:
        return QKeySequence::Cut;
    case EditCommand::Copy:
        return QKeySequence::Copy;
    case EditCommand::Paste:
        return QKeySequence::Paste;
    case EditCommand::SelectAll:
        return QKeySequence::SelectAll;
    }
    return QKeySequence::UnknownKey;
}

void send_edit_command(EditCommand command, QAction* origin) {
    // A key event sent here may reach a widget whose parent handles the same
    // command through this menu again; one command at a time.
    static bool sending = false;
    QWidget* target = edit_target();
    if (!target || sending)
        return;
    sending = true;
    const QByteArray slot = slot_name(command);
    if (target->metaObject()->indexOfSlot(slot + "()") >= 0) {
        QMetaObject::invokeMethod(target, slot.constData());
    } else {
        const QKeySequence sequence(edit_command_key(command));
        if (!sequence.isEmpty()) {
            // A key press sent by the program is offered to the shortcuts first, where
            // this very item would take it again: it stays disabled while the key is sent.
            const bool enabled = origin && origin->isEnabled();
            if (origin)
                origin->setEnabled(false);
            const QKeyCombination combination = sequence[0];
            QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
            QKeyEvent release(QEvent::KeyRelease, combination.key(),
                              combination.keyboardModifiers());
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
            if (origin)
                origin->setEnabled(enabled);
        }
    }
    sending = false;
}

void toggle_full_screen(QMainWindow& window) {
    window.setWindowState(window.windowState() ^ Qt::WindowFullScreen);
}

void toggle_zoom(QMainWindow& window) {
    if (window.isMaximized())
        window.showNormal();
    else
        window.showMaximized();
}

QString show_window(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    if (!window.isVisible())
        return QStringLiteral("the window system did not map the window");
    return {};
}

void show_about_panel(QMainWindow& window, const QString& title) {
    // Window-modal and not waited for: the menu returns at once.
    auto* panel = new QMessageBox(&window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("about-panel"));
    panel->setWindowTitle(title);
    panel->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    panel->setText(QStringLiteral("<b>%1</b>").arg(QLatin1String(app_paths::kProductName)));
    panel->setInformativeText(QStringLiteral(TESSALY_VERSION));
    panel->setStandardButtons(QMessageBox::Ok);
    panel->open();
}

} // namespace tessaly::backend::menu
