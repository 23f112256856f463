/*
 * Maps a locale string to "de" or "en" after trimming, turning underscores into hyphens and
 * lower-casing, so " de_AT" counts as German.
 */
#include "ui/i18n/language.h"

namespace tessaly::ui {

QString languageForLocale(const QString& localeText) {
    QString normalised = localeText.trimmed();
    normalised.replace(QLatin1Char('_'), QLatin1Char('-'));
    normalised = normalised.toLower();
    if (normalised == QLatin1String("de") || normalised.startsWith(QLatin1String("de-")))
        return QStringLiteral("de");
    return QStringLiteral("en");
}

} // namespace tessaly::ui
