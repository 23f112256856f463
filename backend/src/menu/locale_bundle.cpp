/*
 * Parses a JSON catalogue into a LocaleBundle, reading only the macosMenu object and its five
 * groups. read_group copies each group's texts through key-to-field pairs. The groups are chained
 * with &&, so the first missing group or non-text value stops the parse, and only that failure's
 * reason reaches *error.
 */
#include "backend/src/menu/locale_bundle.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <initializer_list>
#include <utility>

namespace tessaly::backend::menu {

namespace {

using Field = std::pair<const char*, QString*>;

// Copies the named texts of one group; every one of them must be present as a text.
bool read_group(const QJsonObject& section, const char* groupName,
                std::initializer_list<Field> fields, QString* error) {
    // A group that is absent, or is not an object (for example an array), fails with
    // "macosMenu.<group> is missing".
    const QJsonValue group = section.value(QLatin1String(groupName));
    if (!group.isObject()) {
        if (error)
            *error = QStringLiteral("macosMenu.%1 is missing").arg(QLatin1String(groupName));
        return false;
    }
    const QJsonObject object = group.toObject();
    // The texts are copied in list order. Texts copied before a failing key stay in the bundle,
    // but the caller discards the whole bundle on failure.
    for (const auto& [key, target] : fields) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString()) {
            if (error)
                *error = QStringLiteral("macosMenu.%1.%2 is not a text")
                             .arg(QLatin1String(groupName), QLatin1String(key));
            return false;
        }
        *target = value.toString();
    }
    return true;
}

} // namespace

std::optional<LocaleBundle> parse_locale_bundle(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A document that parses but is not an object, such as "[]", is also rejected. In that case
    // the reason is "the document is not an object" instead of the parser's message.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError
                         ? parseError.errorString()
                         : QStringLiteral("the document is not an object");
        return std::nullopt;
    }
    const QJsonValue sectionValue = document.object().value(QStringLiteral("macosMenu"));
    if (!sectionValue.isObject()) {
        if (error)
            *error = QStringLiteral("macosMenu is missing");
        return std::nullopt;
    }
    const QJsonObject section = sectionValue.toObject();
    LocaleBundle bundle;
    MacosMenuText& m = bundle.macosMenu;
    // Order matters for errors: if both edit and help are broken, only the edit failure is
    // reported, because help is never read.
    const bool complete =
        read_group(section, "app",
                   {{"about", &m.app.about},
                    {"services", &m.app.services},
                    {"hide", &m.app.hide},
                    {"hideOthers", &m.app.hideOthers},
                    {"quit", &m.app.quit}},
                   error) &&
        read_group(section, "edit",
                   {{"label", &m.edit.label},
                    {"undo", &m.edit.undo},
                    {"redo", &m.edit.redo},
                    {"cut", &m.edit.cut},
                    {"copy", &m.edit.copy},
                    {"paste", &m.edit.paste},
                    {"selectAll", &m.edit.selectAll}},
                   error) &&
        read_group(section, "view", {{"label", &m.view.label}, {"fullscreen", &m.view.fullscreen}},
                   error) &&
        read_group(section, "window",
                   {{"label", &m.window.label},
                    {"minimize", &m.window.minimize},
                    {"zoom", &m.window.zoom},
                    {"closeWindow", &m.window.closeWindow}},
                   error) &&
        read_group(section, "help", {{"label", &m.help.label}, {"openHelp", &m.help.openHelp}},
                   error);
    // *error was already filled by the failing read_group, so nothing is added here.
    if (!complete)
        return std::nullopt;
    return bundle;
}

} // namespace tessaly::backend::menu
