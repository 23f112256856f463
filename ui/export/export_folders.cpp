/*
 * Helpers for the export destination: the remembered parent-folder preference, the folder dialog
 * that picks a parent, and the creation of a title folder inside that parent through the command
 * bridge. chooseParentFolder runs first and yields the parent. createTitleFolder then makes the
 * folder that the tracks are written into.
 */
#include "ui/export/export_folders.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "core/log.h"
#include "ui/export/export_naming.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/folder_preference.h"

#include <QJsonObject>

namespace tessaly::ui {

// Binds the preference to the export key. The two texts are passed as its messages for missing
// storage and for a missing remembered path.
FolderPreference exportFolderPreference(PreferenceStore* store, const CommandBridge* bridge) {
    return FolderPreference(
        store, QLatin1String(kExportFolderPreferenceKey),
        {QStringLiteral("Track export folder preference storage is unavailable."),
         QStringLiteral("Remembered export parent path is required.")},
        bridge);
}

QCoro::Task<std::optional<QString>> chooseParentFolder(QString firstFilePath,
                                                       const FolderPreference& preference,
                                                       DirectoryChooser& chooser) {
    const QString firstFolder = directoryOf(firstFilePath);
    const std::optional<QString> fallback = firstFolder;
    const FolderPreference::FallbackFinder noFinder;
    // No finder is given, so the first file's folder is the only fallback. If resolution still
    // yields none, the dialog starts in that folder anyway.
    auto resolving = preference.resolveDefaultFolder(fallback, noFinder);
    const std::optional<QString> start = co_await resolving;
    const std::optional<QString> chosen = chooser.chooseDirectory(
        translate(QStringLiteral("exportFlow.selectFolder")), start.value_or(firstFolder));
    // An empty path counts as a cancelled dialog.
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;

    QString persistError;
    try {
        const std::optional<QString> reference = firstFolder;
        auto remembering = preference.rememberSelection(*chosen, reference);
        co_await remembering;
    } catch (const std::exception& error) {
        persistError = failureText(error);
    }
    if (!persistError.isEmpty())
        logging::warn(QStringLiteral("Could not persist track export folder preference. ") +
                      persistError);
    co_return chosen;
}

QCoro::Task<QString> createTitleFolder(QString parentFolder, QString projectTitle,
                                       const CommandBridge& bridge) {
    {
        // The parent is made to exist first, because the exclusive creation below needs it.
        const QString command = QStringLiteral("ensure_dir");
        const QJsonObject args{{QStringLiteral("path"), parentFolder}};
        auto ensuring = bridge.invoke(command, args);
        co_await ensuring;
    }
    // Created exclusively, so two exports of one title at the same moment
    // (two windows, or the window and the CLI) never share a folder.
    for (int counter = 0;; ++counter) {
        // Counter 0 tries the bare title, then " (1)", " (2)" and so on, until create_new_dir
        // reports a new folder. For example, with "Book" and "Book (1)" taken, the result is "Book
        // (2)".
        const QString suffix = counter == 0 ? QString() : QStringLiteral(" (%1)").arg(counter);
        // The suffix must fit in the name limit too.
        const QString name =
            sanitizeName(projectTitle, kNameLengthLimit - int(suffix.toUtf8().size())) + suffix;
        const QString candidate = joinPath(parentFolder, name);
        const QString command = QStringLiteral("create_new_dir");
        const QJsonObject args{{QStringLiteral("path"), candidate}};
        auto creating = bridge.invoke(command, args);
        const QJsonValue created = co_await creating;
        if (created.toBool())
            co_return candidate;
    }
}

} // namespace tessaly::ui
