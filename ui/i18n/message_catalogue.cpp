/*
 * Holds each language's texts, flattened from a JSON tree into dotted keys, and fills {{name}}
 * placeholders. The right plural variant is picked from the "count" value, and lookup tries the
 * active catalogue, then the English one, then returns the key itself. One process-wide
 * ActiveCatalogue holds both embedded catalogues and the chosen language. selectLanguage sets that
 * language from a locale source, and translate, formatNumber and reportFailure all read it.
 */
#include "ui/i18n/message_catalogue.h"

#include "ui/i18n/language.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace tessaly::ui {
namespace {

// Compiled once and shared by fillPlaceholders and placeholdersOf; a name allows only ASCII
// letters, digits and underscores, so "{{ name }}" with spaces is not a placeholder.
const QRegularExpression& placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\{\\{([A-Za-z0-9_]+)\\}\\}"));
    return pattern;
}

// Recurses into nested objects and joins keys with dots, so {"a":{"b":"x"}} gives "a.b" -> "x". It
// stops at the first number, bool, array or null and writes that entry's full dotted key into
// *error; fromJson then discards the partly filled catalogue.
bool flatten(const QJsonObject& object, const QString& prefix, QHash<QString, QString>& texts,
             QString* error) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject()) {
            if (!flatten(it->toObject(), key, texts, error))
                return false;
        } else if (it->isString()) {
            texts.insert(key, it->toString());
        } else {
            if (error)
                *error = QStringLiteral("\"%1\" is neither a text nor a section").arg(key);
            return false;
        }
    }
    return true;
}

// The plural variants to try for the given values, most specific first.
QStringList candidateKeys(const QString& key, const QVariantMap& values) {
    // Example: count 0 gives [key_zero, key_other, key]; count 1 gives [key_one, key]; count 5 or
    // a non-numeric count gives [key_other, key]; no count gives just [key].
    QStringList candidates;
    const auto count = values.constFind(QStringLiteral("count"));
    if (count != values.constEnd()) {
        bool numeric = false;
        const qlonglong n = count->toLongLong(&numeric);
        if (numeric && n == 0)
            candidates << key + QStringLiteral("_zero");
        candidates << key + (numeric && n == 1 ? QStringLiteral("_one") : QStringLiteral("_other"));
    }
    candidates << key;
    return candidates;
}

// Both catalogues stay loaded so English can serve keys the German one lacks; active() treats any
// language other than "de" as English.
struct ActiveCatalogue {
    MessageCatalogue english = MessageCatalogue::embedded(QStringLiteral("en"));
    MessageCatalogue german = MessageCatalogue::embedded(QStringLiteral("de"));
    QString language = QStringLiteral("en");

    const MessageCatalogue& active() const {
        return language == QLatin1String("de") ? german : english;
    }
};

// Both catalogues are loaded on first use, so lookups work before any selection.
ActiveCatalogue& state() {
    // Function-local static, built on the first call, which is when both embedded JSON resources
    // are read.
    static ActiveCatalogue catalogues;
    return catalogues;
}

} // namespace

// A parse error and a non-object root both yield nullopt with a reason; an object with no keys
// yields an empty catalogue, not a failure.
std::optional<MessageCatalogue> MessageCatalogue::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the catalogue is not a JSON object");
        return std::nullopt;
    }
    MessageCatalogue catalogue;
    if (!flatten(document.object(), QString(), catalogue.m_texts, error))
        return std::nullopt;
    return catalogue;
}

MessageCatalogue MessageCatalogue::embedded(const QString& language) {
    // Read from the Qt resource system; a missing resource and invalid JSON both give an empty
    // catalogue, so lookups fall through to the fallback or the key.
    QFile file(QStringLiteral(":/i18n/%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromJson(file.readAll()).value_or(MessageCatalogue());
}

std::optional<QString> MessageCatalogue::text(const QString& key) const {
    const auto it = m_texts.constFind(key);
    // An empty text counts as missing, so find moves on to the next plural variant and lookup to
    // the fallback catalogue.
    if (it == m_texts.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<QString> MessageCatalogue::find(const QString& key, const QVariantMap& values) const {
    // Returns the first candidate with a non-empty text; for count 1 the candidates are "_one" and
    // then the bare key, so "_other" is never tried.
    for (const QString& candidate : candidateKeys(key, values)) {
        if (auto found = text(candidate))
            return found;
    }
    return std::nullopt;
}

QStringList MessageCatalogue::keys() const {
    QStringList all = m_texts.keys();
    all.sort();
    return all;
}

// Walks the matches left to right and copies the text between them. A match without a value is
// skipped and `copied` is not moved, so that match is copied literally with the next stretch.
// Example: "{{a}}-{{b}}" with {a: "x"} gives "x-{{b}}".
QString fillPlaceholders(const QString& text, const QVariantMap& values) {
    QString result;
    qsizetype copied = 0;
    auto matches = placeholderPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const auto value = values.constFind(match.captured(1));
        if (value == values.constEnd())
            continue;
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += value->toString();
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QStringList placeholdersOf(const QString& text) {
    QStringList names;
    auto matches = placeholderPattern().globalMatch(text);
    // A repeated name, as in "{{n}} of {{n}}", appears once after the sort and removeDuplicates.
    while (matches.hasNext())
        names << matches.next().captured(1);
    names.sort();
    names.removeDuplicates();
    return names;
}

QString lookup(const MessageCatalogue& active, const MessageCatalogue& fallback, const QString& key,
               const QVariantMap& values) {
    // A key missing from both catalogues is returned unchanged and unfilled, so the key shows up
    // instead of a failure.
    std::optional<QString> found = active.find(key, values);
    if (!found)
        found = fallback.find(key, values);
    if (!found)
        return key;
    QVariantMap filled = values;
    // The product name is the same in every text; callers need not pass it.
    if (!filled.contains(QStringLiteral("appName"))) {
        // Taken only from the active catalogue, not the fallback; if that has no appName,
        // {{appName}} stays as written.
        if (auto appName = active.text(QStringLiteral("appName")))
            filled.insert(QStringLiteral("appName"), *appName);
    }
    return fillPlaceholders(*found, filled);
}

std::optional<QString> systemLocaleName() {
    const QString name = QLocale::system().name();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

void selectLanguage(const std::function<std::optional<QString>()>& systemLocale) {
    QString localeText;
    try {
        // A null function or a nullopt also leaves the text empty, which languageForLocale maps to
        // "en"; each call overwrites the language.
        if (systemLocale)
            localeText = systemLocale().value_or(QString());
    } catch (...) {
        // An unreadable locale leaves Tessaly in English.
        localeText.clear();
    }
    state().language = languageForLocale(localeText);
}

QString activeLanguage() {
    return state().language;
}

QString formatNumber(double value, int decimals) {
    // Builds its own QLocale from the active language instead of using QLocale's default. Example:
    // 0.5 with decimals 2 gives "0,50" in German and "0.50" in English, and 1234.5 gives "1234.5"
    // with no group separator.
    QLocale locale(activeLanguage() == QLatin1String("de") ? QLocale::German : QLocale::English);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return decimals < 0 ? locale.toString(value, 'g', QLocale::FloatingPointShortest)
                        : locale.toString(value, 'f', decimals);
}

QString translate(const QString& key, const QVariantMap& values) {
    const ActiveCatalogue& catalogues = state();
    // English is always the fallback, so with English active the same catalogue is simply searched
    // twice.
    return lookup(catalogues.active(), catalogues.english, key, values);
}

void reportFailure(LogLevel level, const QString& key, const QString& failureText,
                   const QVariantMap& values) {
    QVariantMap withMessage = values;
    // insert replaces, so failureText wins over any "message" already in values.
    withMessage.insert(QStringLiteral("message"), failureText);
    logging::write(level, translate(key, withMessage));
}

} // namespace tessaly::ui
