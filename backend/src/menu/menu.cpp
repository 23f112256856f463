/*
 * Builds a menu bar with application, Edit, View, Window and Help menus for a QMainWindow from
 * catalogue texts. The catalogue language is German or English, chosen from the first preferred UI
 * language; an unreadable embedded catalogue ends the program. Each menu and item gets an object
 * name from its id. Items are wired to the actions in menu_actions, and items this desktop cannot
 * provide are disabled. The Help item, the program's own, goes through handle_macos_menu_event,
 * which shows the "main" window via the lookup and then emits the help event on EventHub.
 */
#include "backend/src/menu/menu.h"

#include "backend/src/menu/menu_actions.h"
#include "core/app_paths.h"
#include "core/event_hub.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <exception>

namespace tessaly::backend::menu {

namespace {

// Qt warnings reach the backend log under the target tessaly_lib (start-up installs
// the message handler), and stderr before that.
void warn(const QString& message) {
    qWarning().noquote() << message;
}

QAction* add_item(QMenu* menu, const char* id, const QString& text,
                  QKeySequence::StandardKey key = QKeySequence::UnknownKey) {
    // Every item gets its id as object name. A role is set only afterwards by callers that need
    // one, such as About and Quit.
    auto* action = menu->addAction(text);
    action->setObjectName(QLatin1String(id));
    // Only the items that carry a role are moved into a platform's own menus.
    action->setMenuRole(QAction::NoRole);
    // setShortcuts with a standard key takes all of the platform's bindings for it, which may be
    // none.
    if (key != QKeySequence::UnknownKey)
        action->setShortcuts(key);
    return action;
}

QMenu* add_menu(QMenuBar* bar, const char* id, const QString& title) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QLatin1String(id));
    return menu;
}

void add_application_menu(QMenuBar* bar, QMainWindow& window, const MacosAppMenuText& texts,
                          const QString& product) {
    QMenu* menu = add_menu(bar, "app-menu", product);
    // The same interpolated text titles both the item and the About panel. The lambda captures it
    // by value, so it keeps its own copy.
    const QString aboutText = interpolate_app_name(texts.about, product);
    QAction* about = add_item(menu, "about", aboutText);
    about->setMenuRole(QAction::AboutRole);
    // With the window as context object, the connection is dropped when the window is destroyed,
    // so the by-reference capture is never used after that.
    QObject::connect(about, &QAction::triggered, &window,
                     [&window, aboutText] { show_about_panel(window, aboutText); });
    menu->addSeparator();
    // This desktop offers no services to applications: the submenu stays empty.
    QMenu* services = menu->addMenu(texts.services);
    services->setObjectName(QStringLiteral("services"));
    services->setEnabled(false);
    menu->addSeparator();
    // Hiding the application is minimising its window here.
    QAction* hide = add_item(menu, "hide", interpolate_app_name(texts.hide, product));
    QObject::connect(hide, &QAction::triggered, &window, [&window] { window.showMinimized(); });
    // Other applications' windows are not Tessaly's to hide on this desktop.
    add_item(menu, "hide-others", texts.hideOthers)->setEnabled(false);
    menu->addSeparator();
    QAction* quit =
        add_item(menu, "quit", interpolate_app_name(texts.quit, product), QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so quit() runs only after the menu's trigger handling has returned to the event
    // loop.
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

void add_edit_menu(QMenuBar* bar, const MacosEditMenuText& texts) {
    QMenu* menu = add_menu(bar, "edit-menu", texts.label);
    // Each action is both the connection context and the origin passed on. That lets
    // send_edit_command disable this very item while it sends the command's key.
    auto add = [menu](const char* id, const QString& text, EditCommand command) {
        QAction* action = add_item(menu, id, text, edit_command_key(command));
        QObject::connect(action, &QAction::triggered, action,
                         [command, action] { send_edit_command(command, action); });
    };
    add("undo", texts.undo, EditCommand::Undo);
    add("redo", texts.redo, EditCommand::Redo);
    menu->addSeparator();
    add("cut", texts.cut, EditCommand::Cut);
    add("copy", texts.copy, EditCommand::Copy);
    add("paste", texts.paste, EditCommand::Paste);
    add("select-all", texts.selectAll, EditCommand::SelectAll);
}

void add_view_menu(QMenuBar* bar, QMainWindow& window, const MacosViewMenuText& texts) {
    QMenu* menu = add_menu(bar, "view-menu", texts.label);
    QAction* fullScreen = add_item(menu, "fullscreen", texts.fullscreen, QKeySequence::FullScreen);
    // Desktops without a binding of their own use the usual F11.
    if (fullScreen->shortcuts().isEmpty())
        fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    QObject::connect(fullScreen, &QAction::triggered, &window,
                     [&window] { toggle_full_screen(window); });
}

void add_window_menu(QMenuBar* bar, QMainWindow& window, const MacosWindowMenuText& texts) {
    QMenu* menu = add_menu(bar, "window-menu", texts.label);
    QAction* minimize = add_item(menu, "minimize", texts.minimize);
    QObject::connect(minimize, &QAction::triggered, &window, [&window] { window.showMinimized(); });
    QAction* zoom = add_item(menu, "zoom", texts.zoom);
    QObject::connect(zoom, &QAction::triggered, &window, [&window] { toggle_zoom(window); });
    menu->addSeparator();
    QAction* close = add_item(menu, "close-window", texts.closeWindow, QKeySequence::Close);
    // Queued like quit, so the window closes after the menu has finished with the trigger.
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close, Qt::QueuedConnection);
}

void add_help_menu(QMenuBar* bar, const MacosHelpMenuText& texts, const QString& product,
                   const WindowLookup& findWindow) {
    QMenu* menu = add_menu(bar, "help-menu", texts.label);
    QAction* openHelp =
        add_item(menu, kOpenHelpItemId, interpolate_app_name(texts.openHelp, product));
    // findWindow is copied into the lambda, so the caller's std::function need not outlive this
    // call.
    QObject::connect(openHelp, &QAction::triggered, openHelp, [findWindow] {
        handle_macos_menu_event(QLatin1String(kOpenHelpItemId), findWindow);
    });
}

} // namespace

QStringList system_preferred_languages() {
    return QLocale::system().uiLanguages();
}

QString menu_language(const QString& localeText) {
    // For example, " de_AT " becomes "de-at" and maps to "de", "deu" maps to "en", and an empty
    // text maps to "en".
    QString normalised = localeText.trimmed();
    normalised.replace(QLatin1Char('_'), QLatin1Char('-'));
    normalised = normalised.toLower();
    if (normalised == QLatin1String("de") || normalised.startsWith(QLatin1String("de-")))
        return QStringLiteral("de");
    return QStringLiteral("en");
}

QString interpolate_app_name(const QString& text, const QString& name) {
    QString result = text;
    // replace() works on the local copy; the caller's text is left unchanged.
    return result.replace(QStringLiteral("{{appName}}"), name);
}

std::optional<LocaleBundle> read_embedded_locale_bundle(const QString& language) {
    // The resource is ":/i18n/en.json" or ":/i18n/de.json". The parser's reason is not requested,
    // so every failure becomes a plain nullopt.
    QFile file(QStringLiteral(":/i18n/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse_locale_bundle(file.readAll());
}

LocaleBundle load_locale_bundle(const PreferredLanguages& languages, const BundleReader& read) {
    // A null languages function, or an empty list, gives an empty first entry, which menu_language
    // maps to "en".
    const QStringList preferred = languages ? languages() : QStringList{};
    const QString language = menu_language(preferred.value(0));
    std::optional<LocaleBundle> bundle = read(language);
    // There is no fallback to the other language: a failed read ends the program with
    // kUnreadableLocaleMessage.
    if (!bundle)
        qFatal("%s", kUnreadableLocaleMessage);
    return *bundle;
}

QMenuBar* build_macos_menu(QMainWindow& window, const LocaleBundle& texts,
                           const WindowLookup& findWindow) {
    // The configured product name, not the catalogue's own appName text.
    const QString product = QLatin1String(app_paths::kProductName);
    // The bar is parented to the window, and setMenuBar replaces any bar the window already had.
    auto* bar = new QMenuBar(&window);
    bar->setObjectName(QStringLiteral("application-menu-bar"));
    // Items this desktop cannot offer stay visible but read as unavailable.
    bar->setStyleSheet(QStringLiteral("QMenu::item:disabled { color: palette(mid); }"));
    add_application_menu(bar, window, texts.macosMenu.app, product);
    add_edit_menu(bar, texts.macosMenu.edit);
    add_view_menu(bar, window, texts.macosMenu.view);
    add_window_menu(bar, window, texts.macosMenu.window);
    add_help_menu(bar, texts.macosMenu.help, product, findWindow);
    window.setMenuBar(bar);
    return bar;
}

void handle_macos_menu_event(const QString& itemId, const WindowLookup& findWindow) {
    // Every id other than the Help item is ignored.
    if (itemId != QLatin1String(kOpenHelpItemId))
        return;
    QWidget* window = findWindow ? findWindow(QStringLiteral("main")) : nullptr;
    if (!window)
        return;
    // A failure to show is only logged. The visibility check below decides whether to focus the
    // window.
    const QString showError = show_window(*window);
    if (!showError.isEmpty())
        warn(QStringLiteral("Failed to show main window from Help menu: ") + showError);
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
    } else {
        warn(QStringLiteral("Failed to focus main window from Help menu: ") +
             QStringLiteral("the window is not visible"));
    }
    // The help event is emitted even when showing or focusing failed. A std::exception thrown
    // while emitting is logged so that it does not leave the menu slot.
    try {
        EventHub::instance().emitEvent(QLatin1String(kOpenHelpEvent), QJsonValue::Null);
    } catch (const std::exception& failure) {
        warn(QStringLiteral("Failed to emit Help menu event: ") +
             QString::fromUtf8(failure.what()));
    }
}

void install_menu(QMainWindow& window, const WindowLookup& findWindow,
                  const PreferredLanguages& languages) {
    build_macos_menu(window, load_locale_bundle(languages), findWindow);
}

} // namespace tessaly::backend::menu
