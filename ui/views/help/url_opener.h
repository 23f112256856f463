#pragma once

#include <QUrl>
#include <functional>

namespace tessaly::ui {

// Hands a URL to whoever opens it outside the application window.
using UrlOpener = std::function<void(const QUrl& url)>;

// Only web and contact links leave the application: http, https, mailto and tel.
bool isOpenableUrl(const QUrl& url);

// Opens an openable URL in the system's default handler; anything else, and a
// handler that refuses, is logged as a warning.
void openUrlInSystemBrowser(const QUrl& url);

} // namespace tessaly::ui
