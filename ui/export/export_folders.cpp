#include "ui/export/export_folders.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "core/log.h"
#include "ui/export/export_naming.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/folder_preference.h"

#include <QJsonObject>

namespace tessaly::ui {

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
    auto resolving = preference.resolveDefaultFolder(fallback, noFinder);
    const std::optional<QString> start = co_await resolving;
    const std::optional<QString> chosen = chooser.chooseDirectory(
        translate(QStringLiteral("exportFlow.selectFolder")), start.value_or(firstFolder));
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
    const QString base = sanitizeName(projectTitle);
    QString candidate = joinPath(parentFolder, base);
    for (int counter = 1;; ++counter) {
        const QString command = QStringLiteral("path_exists");
        const QJsonObject args{{QStringLiteral("path"), candidate}};
        auto asking = bridge.invoke(command, args);
        const QJsonValue exists = co_await asking;
        if (!exists.toBool())
            break;
        candidate = joinPath(parentFolder, QStringLiteral("%1 (%2)").arg(base).arg(counter));
    }
    const QString command = QStringLiteral("ensure_dir");
    const QJsonObject args{{QStringLiteral("path"), candidate}};
    auto creating = bridge.invoke(command, args);
    co_await creating;
    co_return candidate;
}

} // namespace tessaly::ui
