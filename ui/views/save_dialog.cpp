/*
 * Shows the platform save-file dialog in the user's Documents folder with a suggested file name
 * and a single filter, and turns the empty result of a cancelled dialog into nullopt.
 */
#include "ui/views/save_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace tessaly::ui {

std::optional<QString> QtSaveFileDialog::chooseSavePath(QWidget* parent,
                                                        const QString& suggestedName,
                                                        const QString& filterName,
                                                        const QString& extension) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the platform reports no Documents folder, the dialog starts in the home folder instead.
    if (folder.isEmpty())
        folder = QDir::homePath();
    // For example, ("Lists", "txt") gives the filter "Lists (*.txt)".
    const QString filter = QStringLiteral("%1 (*.%2)").arg(filterName, extension);
    const QString path = QFileDialog::getSaveFileName(parent, QString(),
                                                      QDir(folder).filePath(suggestedName), filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace tessaly::ui
