/*
 * Checks a URL's scheme before handing it to QDesktopServices, and logs both refusals and failed
 * openings.
 */
#include "ui/views/help/url_opener.h"

#include "core/log.h"

#include <QDesktopServices>

namespace tessaly::ui {

bool isOpenableUrl(const QUrl& url) {
    // An invalid or relative URL is refused. The scheme is compared in lower case, so "HTTPS:"
    // passes.
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

void openUrlInSystemBrowser(const QUrl& url) {
    // The display form goes into the log messages.
    const QString shown = url.toDisplayString();
    if (!isOpenableUrl(url)) {
        logging::warn(QStringLiteral("Refused to open link: ") + shown);
        return;
    }
    if (!QDesktopServices::openUrl(url))
        logging::warn(QStringLiteral("Failed to open link: ") + shown);
}

} // namespace tessaly::ui
