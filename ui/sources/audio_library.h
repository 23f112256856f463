#pragma once

#include "ui/sources/audio_file_entry.h"
#include "ui/sources/folder_preference.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaly::ui {

class AudioFileDialog;
class PreferenceStore;

inline const QString kAudioImportFolderKey = QStringLiteral("tessaly.audio-import-folder.v1");

// The remembered folder of the last import dialog.
FolderPreference audioImportFolderPreference(PreferenceStore* store,
                                             const CommandBridge* bridge = nullptr);

// What the library hands to the settings and the export-choice derivation
// after an import. All are supplied when the window is assembled; any may be empty.
struct AudioLibraryHooks {
    // The settings decide about the title; `importedTitle` is asked only for
    // a first import into an empty list.
    std::function<void(int existingCount, int importedCount,
                       std::function<std::optional<QString>()> importedTitle)>
        applyImportedTitleAfterImport;
    // True once an export format and preset have been chosen.
    std::function<bool()> hasAudioExport;
    // Derives the export choice from the first imported path and hands it to
    // the settings' autofill (which keeps a choice made meanwhile). May throw.
    std::function<QCoro::Task<void>(QString firstPath)> autofillAudioExportFromPath;
};

// Schedules the analysis of new entries: (imported entries, whole list).
using AnalysisStarter =
    std::function<void(const QList<AudioFileEntry>&, const QList<AudioFileEntry>&)>;

// The ordered source list: the files end to end form one timeline. Entries
// are values; every change replaces the list and emits `changed`.
class AudioLibrary : public QObject {
    Q_OBJECT
public:
    AudioLibrary(AudioFileDialog* dialog, FolderPreference importFolder, AudioLibraryHooks hooks,
                 QObject* parent = nullptr);

    const QList<AudioFileEntry>& audioFiles() const { return m_files; }
    std::optional<AudioFileEntry> audioFile(const QString& id) const;

    // Runs the import dialog and imports the chosen files.
    QCoro::Task<void> handleAddAudio(AnalysisStarter startAnalysis);
    // Imports the supported paths among `paths`; returns the new entries.
    QCoro::Task<QList<AudioFileEntry>> handleAddAudioPaths(QStringList paths,
                                                           AnalysisStarter startAnalysis);
    // Replaces the entry with `update(entry)`; nothing happens for an unknown id.
    void updateAudioFile(const QString& id,
                         const std::function<AudioFileEntry(AudioFileEntry)>& update);
    // Moves the entry before the entry at `targetIndex` (clamped); an
    // unchanged order signals nothing.
    void reorderAudioFiles(const QString& id, int targetIndex);
    void clearAudioLibrary();

signals:
    void changed();

private:
    AudioFileEntry createEntry(const QString& path);
    QCoro::Task<void> autofillExport(QString firstPath);

    AudioFileDialog* m_dialog;
    FolderPreference m_importFolder;
    AudioLibraryHooks m_hooks;
    QList<AudioFileEntry> m_files;
};

// Entry ids are "audio-import-N", N counting every entry made while the
// application runs and never reused.
QString nextAudioImportId();

} // namespace tessaly::ui
