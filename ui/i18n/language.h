#pragma once

#include <QString>

namespace tessaly::ui {

// Tessaly speaks German when the system's locale is German ("de", "de-DE", "de_AT", ...)
// and English otherwise. Returns "de" or "en".
QString languageForLocale(const QString& localeText);

} // namespace tessaly::ui
