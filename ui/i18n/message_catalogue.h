#pragma once

#include "core/log.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tessaly::ui {

// The texts of one language, addressed by dotted keys ("exportFlow.error").
// Loaded once from a JSON tree of sections and never modified afterwards.
class MessageCatalogue {
public:
    MessageCatalogue() = default;

    // Flattens the JSON tree; nullopt (with a reason in *error) when the document is not
    // an object of objects and strings.
    static std::optional<MessageCatalogue> fromJson(const QByteArray& json,
                                                    QString* error = nullptr);
    // The catalogue embedded in the application for "en" or "de"; empty when unreadable.
    static MessageCatalogue embedded(const QString& language);

    // The stored text, or nullopt when the key is missing or its text is empty.
    std::optional<QString> text(const QString& key) const;
    // The text for a key and its values by the plural rules (_zero, _one/_other, bare key),
    // placeholders not yet filled; nullopt when no variant has a text.
    std::optional<QString> find(const QString& key, const QVariantMap& values) const;
    QStringList keys() const; // sorted
    bool isEmpty() const { return m_texts.isEmpty(); }

private:
    QHash<QString, QString> m_texts;
};

// Replaces each {{name}} that has a value; values are inserted as they are and never
// scanned again. Placeholders without a value stay as written.
QString fillPlaceholders(const QString& text, const QVariantMap& values);
// The names of the {{name}} placeholders in a text, sorted and without repeats.
QStringList placeholdersOf(const QString& text);

// Looks a key up in `active`, then in `fallback`, and falls back to the key itself.
QString lookup(const MessageCatalogue& active, const MessageCatalogue& fallback, const QString& key,
               const QVariantMap& values = {});

// The process-wide catalogue: English from the start, switched at most once by
// selectLanguage during start-up.
std::optional<QString> systemLocaleName(); // QLocale::system().name()
void selectLanguage(const std::function<std::optional<QString>()>& systemLocale);
QString activeLanguage(); // "en" or "de"
// A number as the active language writes it ("0.5", German "0,5"), without
// group separators; `decimals` < 0 gives the shortest exact form.
QString formatNumber(double value, int decimals = -1);
QString translate(const QString& key, const QVariantMap& values = {});
// Logs translate(key, values + {message: failureText}) at the given level.
void reportFailure(LogLevel level, const QString& key, const QString& failureText,
                   const QVariantMap& values = {});

} // namespace tessaly::ui
