#pragma once

#include "backend/src/menu/locale_bundle.h"

#include <QString>
#include <QStringList>
#include <functional>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace tessaly::backend::menu {

// The id of the one item of Tessaly's own, and the event it sends.
inline constexpr const char* kOpenHelpItemId = "open-help-dialog";
inline constexpr const char* kOpenHelpEvent = "app://open-help-dialog";
inline constexpr const char* kUnreadableLocaleMessage = "macOS menu locale JSON should be valid";

// The user's preferred languages, most preferred first (the system's in production).
using PreferredLanguages = std::function<QStringList()>;
QStringList system_preferred_languages();

// Finds a window by its label ("main"); null when there is none.
using WindowLookup = std::function<QWidget*(const QString& label)>;

// "de" when the locale text, trimmed, with "_" as "-" and lower-cased, is "de" or
// starts with "de-"; "en" otherwise.
QString menu_language(const QString& localeText);

// Every occurrence of "{{appName}}" becomes `name`.
QString interpolate_app_name(const QString& text, const QString& name);

// The embedded catalogue of a language read as a LocaleBundle; nullopt when unreadable.
std::optional<LocaleBundle> read_embedded_locale_bundle(const QString& language);

// Reads the catalogue of "en" or "de" (the embedded one in production).
using BundleReader = std::function<std::optional<LocaleBundle>(const QString& language)>;

// The bundle for the first preferred language (English when there is none).
// An unreadable catalogue is fatal.
LocaleBundle load_locale_bundle(const PreferredLanguages& languages,
                                const BundleReader& read = read_embedded_locale_bundle);

// Builds the five menus (application, Edit, View, Window, Help) from the texts and
// installs them as the window's menu bar. The standard items act on the focused
// widget or on `window`; the help item calls handle_macos_menu_event.
QMenuBar* build_macos_menu(QMainWindow& window, const LocaleBundle& texts,
                           const WindowLookup& findWindow);

// Called for activations of Tessaly's own items. Only "open-help-dialog" does
// anything: it shows and focuses the window "main", then sends "app://open-help-dialog".
void handle_macos_menu_event(const QString& itemId, const WindowLookup& findWindow);

// Start-up: chooses the language and installs the menu bar into the main window.
void install_menu(QMainWindow& window, const WindowLookup& findWindow,
                  const PreferredLanguages& languages = system_preferred_languages);

} // namespace tessaly::backend::menu
