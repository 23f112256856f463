#pragma once

#include <QColor>
#include <QString>

class QTextDocument;

namespace tessaly::ui {

// "de" when the catalogue's language is German ("de", "de-AT", "de_CH", ...),
// otherwise "en".
QString helpLanguage(const QString& catalogueLanguage);

// The embedded user guide (Markdown) of "en" or "de"; the English one for any
// other language.
QString helpDocument(const QString& language);

// Styling applied to a rendered guide: links in `linkColour` with their URL as
// tooltip (a link without a URL becomes plain text), code blocks that wrap at
// `codePixelSize` with a line height of 1.45, long words broken anywhere.
void styleHelpDocument(QTextDocument& document, const QColor& linkColour, int codePixelSize);

} // namespace tessaly::ui
