#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class FolderPreference;
class PreferenceStore;

inline constexpr const char* kExportFolderPreferenceKey = "tessaly.track-export-folder.v1";

// The folder dialog, behind an interface so the flow runs without a person.
class DirectoryChooser {
public:
    virtual ~DirectoryChooser() = default;
    // The chosen folder, or none when the user cancelled.
    virtual std::optional<QString> chooseDirectory(const QString& title,
                                                   const QString& startFolder) = 0;
};

// The remembered export parent folder.
FolderPreference exportFolderPreference(PreferenceStore* store, const CommandBridge* bridge);

// Asks for the parent folder, starting in the remembered one while it exists,
// else in the first file's folder; remembers the choice unless it is the first
// file's folder. None when the dialog was cancelled.
QCoro::Task<std::optional<QString>> chooseParentFolder(QString firstFilePath,
                                                       const FolderPreference& preference,
                                                       DirectoryChooser& chooser);

// Creates "<parent>/<title>" or the first free "<title> (n)"; returns its path.
QCoro::Task<QString> createTitleFolder(QString parentFolder, QString projectTitle,
                                       const CommandBridge& bridge);

} // namespace tessaly::ui
