/*
 * Installs Qt's German translation and a German default locale, first removing any translator
 * installed earlier; any other language restores the default locale captured on first use.
 */
#include "ui/i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tessaly::ui {

bool installQtTranslations(const QString& language) {
    static QString installedLanguage;
    static QTranslator* translator = nullptr;
    if (language == installedLanguage)
        return translator != nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    installedLanguage = language;
    static const QLocale original; // the default before Tessaly chose one
    if (language != QLatin1String("de")) {
        QLocale::setDefault(original);
        return false;
    }
    const QLocale locale(QLocale::German, QLocale::Germany);
    QLocale::setDefault(locale); // "0,5 s"
    // Without an application object the default locale is still German but nothing is installed;
    // installedLanguage is already "de", so a repeat call returns false without retrying.
    if (!QCoreApplication::instance())
        return false;
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

} // namespace tessaly::ui
