#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessaly::backend::menu {

// The menu's view of one embedded catalogue document: only the `macosMenu`
// section is read; every other key of the document is ignored. All texts are
// required.
struct MacosAppMenuText {
    QString about;
    QString services;
    QString hide;
    QString hideOthers;
    QString quit;
};

struct MacosEditMenuText {
    QString label;
    QString undo;
    QString redo;
    QString cut;
    QString copy;
    QString paste;
    QString selectAll;
};

struct MacosViewMenuText {
    QString label;
    QString fullscreen;
};

struct MacosWindowMenuText {
    QString label;
    QString minimize;
    QString zoom;
    QString closeWindow;
};

struct MacosHelpMenuText {
    QString label;
    QString openHelp;
};

struct MacosMenuText {
    MacosAppMenuText app;
    MacosEditMenuText edit;
    MacosViewMenuText view;
    MacosWindowMenuText window;
    MacosHelpMenuText help;
};

struct LocaleBundle {
    MacosMenuText macosMenu;
};

// Reads a catalogue document; nullopt (with the reason in *error) when it is not
// JSON or a menu text is missing or not a text.
std::optional<LocaleBundle> parse_locale_bundle(const QByteArray& json, QString* error = nullptr);

} // namespace tessaly::backend::menu
