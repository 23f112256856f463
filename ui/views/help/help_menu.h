#pragma once

#include "core/event_hub.h"
#include "ui/views/help/url_opener.h"

#include <QString>
#include <functional>

class QWidget;

namespace tessaly::ui {

class HelpDialog;

// Opens the help dialog over `window` in the guide of `language` (the catalogue's
// language), or brings the open one forward. The dialog deletes itself when closed;
// its finished() signal tells the caller it is closed.
HelpDialog* openHelpDialog(QWidget& window, const QString& language,
                           UrlOpener opener = openUrlInSystemBrowser);
// The open help dialog of a window, if any.
HelpDialog* openedHelpDialog(const QWidget& window);

// Listens for "app://open-help-dialog" from the native menu for as long as `window`
// exists. `onOpenHelp` runs on each event; by default it opens the dialog in the
// active catalogue language. A failure to listen is logged as an error.
EventHub::Handle installHelpMenuListener(QWidget& window, std::function<void()> onOpenHelp = {});

} // namespace tessaly::ui
