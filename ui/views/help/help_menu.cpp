/*
 * Keeps at most one open help dialog per window and connects the native menu's open-help event to
 * it. A dialog that carries the "closing" property counts as gone. A new one can therefore be
 * opened between finished() and the deferred deletion of the old one. installHelpMenuListener
 * registers with EventHub and unregisters when the window is destroyed.
 */
#include "ui/views/help/help_menu.h"

#include "core/log.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/views/help/help_dialog.h"

#include <QPointer>
#include <QTextBrowser>
#include <exception>

namespace tessaly::ui {

HelpDialog* openedHelpDialog(const QWidget& window) {
    // Only direct children of the window are searched, and a dialog that has already finished is
    // skipped.
    for (auto* dialog : window.findChildren<HelpDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (!dialog->property("closing").toBool())
            return dialog;
    return nullptr;
}

HelpDialog* openHelpDialog(QWidget& window, const QString& language, UrlOpener opener) {
    if (HelpDialog* open = openedHelpDialog(window)) {
        open->raise();
        open->browser()->setFocus(Qt::OtherFocusReason);
        return open;
    }
    // A new dialog on every opening, so the guide always starts at the top.
    auto* dialog = new HelpDialog(language, std::move(opener), &window);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        // The flag is set before deleteLater because the dialog stays a child of the window until
        // the event loop deletes it.
        dialog->setProperty("closing", true);
        dialog->deleteLater();
    });
    dialog->show();
    return dialog;
}

EventHub::Handle installHelpMenuListener(QWidget& window, std::function<void()> onOpenHelp) {
    // Held as a QPointer so that events arriving after the window is destroyed do nothing.
    QPointer<QWidget> target(&window);
    if (!onOpenHelp)
        onOpenHelp = [target] {
            if (target)
                openHelpDialog(*target, activeLanguage());
        };
    try {
        const EventHub::Handle handle = EventHub::instance().listen(
            QStringLiteral("app://open-help-dialog"), [target, onOpenHelp](const QJsonValue&) {
                if (target)
                    onOpenHelp();
            });
        QObject::connect(&window, &QObject::destroyed,
                         [handle] { EventHub::instance().unlisten(handle); });
        return handle;
    } catch (const std::exception& failure) {
        logging::error(QStringLiteral("Failed to initialize Help menu listener. ") +
                       QString::fromUtf8(failure.what()));
        // On failure, 0 is returned in place of a handle.
        return 0;
    }
}

} // namespace tessaly::ui
