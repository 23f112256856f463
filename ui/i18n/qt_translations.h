#pragma once

#include <QString>

namespace tessaly::ui {

// Loads Qt's own texts (context menus, standard dialog buttons, file dialogs
// drawn by Qt) for the language ("de"; nothing for "en") from Qt's
// translations folder, and makes it the default locale for numbers. Returns
// whether Qt's translation was found; a second call for the same language
// does nothing.
bool installQtTranslations(const QString& language);

} // namespace tessaly::ui
