/*
 * Keeps the ordered list of imported source files and handles adding, updating, reordering and
 * clearing them. An import through the dialog resolves and remembers a default folder, then passes
 * the chosen paths to the path import. The path import filters them, creates entries with fresh
 * ids, starts analysis, emits changed and runs the title and export hooks. Every change builds a
 * new list, assigns it and emits changed, and an update that leaves the entry equal emits nothing.
 */
#include "ui/sources/audio_library.h"

#include "core/failure.h"
#include "core/log.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/audio_file_dialog.h"
#include "ui/sources/audio_formats.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tessaly::ui {

QString nextAudioImportId() {
    // The counter is a function-local static and is not reset by clearing the list, so ids stay
    // unique across imports; the first call yields "audio-import-1".
    static quint64 counter = 0;
    return QStringLiteral("audio-import-%1").arg(++counter);
}

FolderPreference audioImportFolderPreference(PreferenceStore* store, const CommandBridge* bridge) {
    return FolderPreference(
        store, kAudioImportFolderKey,
        {QStringLiteral("Audio import folder preference storage is unavailable."),
         QStringLiteral("Remembered import directory is required.")},
        bridge);
}

AudioLibrary::AudioLibrary(AudioFileDialog* dialog, FolderPreference importFolder,
                           AudioLibraryHooks hooks, QObject* parent)
    : QObject(parent), m_dialog(dialog), m_importFolder(std::move(importFolder)),
      m_hooks(std::move(hooks)) {}

// Linear search by id; returns a copy of the entry, or none for an unknown id.
std::optional<AudioFileEntry> AudioLibrary::audioFile(const QString& id) const {
    for (const auto& entry : m_files) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

AudioFileEntry AudioLibrary::createEntry(const QString& path) {
    AudioFileEntry entry;
    entry.id = nextAudioImportId();
    entry.path = path.trimmed();
    return entry;
}

namespace {

std::optional<QString> documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace

QCoro::Task<void> AudioLibrary::handleAddAudio(AnalysisStarter startAnalysis) {
    try {
        if (!m_dialog)
            throw Failure(QStringLiteral("No file dialog is available."));
        auto resolving = m_importFolder.resolveDefaultFolder(std::nullopt, documentsFolder);
        const std::optional<QString> defaultFolder = co_await resolving;

        OpenFilesRequest request;
        request.multiple = true;
        request.filterName = translate(QStringLiteral("audioLibrary.dialogFilter"));
        for (const auto& extension : audioExtensionTable())
            request.extensions << extension.extension;
        request.defaultFolder = defaultFolder;
        auto asking = m_dialog->openFiles(request);
        const QStringList chosen = co_await asking;

        // An empty choice skips remembering the folder but still goes through handleAddAudioPaths,
        // which returns at once with no entries.
        if (!chosen.isEmpty()) {
            std::optional<QString> storeError;
            try {
                auto remembering =
                    m_importFolder.rememberSelection(QFileInfo(chosen.first()).absolutePath());
                co_await remembering;
            } catch (const std::exception& error) {
                storeError = failureText(error);
            }
            if (storeError)
                logging::warn(QStringLiteral("Could not persist audio import folder preference. ") +
                              *storeError);
        }
        auto importing = handleAddAudioPaths(chosen, std::move(startAnalysis));
        co_await importing;
    } catch (const std::exception& error) {
        reportFailure(LogLevel::Error, QStringLiteral("audioLibrary.errorImport"),
                      failureText(error));
    }
}

QCoro::Task<QList<AudioFileEntry>>
AudioLibrary::handleAddAudioPaths(QStringList paths, AnalysisStarter startAnalysis) {
    const SplitAudioPaths split = splitAudioPaths(withoutUnreadableNames(paths));
    QList<AudioFileEntry> imported;
    for (const QString& path : split.supported)
        imported << createEntry(path);
    if (imported.isEmpty())
        co_return imported;

    const int existingCount = int(m_files.size());
    const int importedCount = int(imported.size());
    // This is decided before the new entries are appended. The export is autofilled only when the
    // list was empty and either no export choice exists or the hasAudioExport hook is missing.
    const bool fillsEmptyList =
        existingCount == 0 && !(m_hooks.hasAudioExport && m_hooks.hasAudioExport());

    m_files += imported;
    // The analysis is scheduled before the list announces its change, so the
    // duration jobs queue ahead of the silence jobs a list change would add.
    if (startAnalysis)
        startAnalysis(imported, m_files);
    emit changed();

    // The title and export are derived from the first new entry, whose path createEntry has
    // already trimmed.
    const QString firstPath = imported.first().path;
    if (m_hooks.applyImportedTitleAfterImport) {
        m_hooks.applyImportedTitleAfterImport(
            existingCount, importedCount, [firstPath]() -> std::optional<QString> {
                try {
                    return importedTitleFromPath(firstPath);
                } catch (const std::exception& error) {
                    reportFailure(LogLevel::Error, QStringLiteral("audioLibrary.errorDeriveTitle"),
                                  failureText(error));
                    return std::nullopt;
                }
            });
    }
    if (fillsEmptyList) {
        auto filling = autofillExport(firstPath);
        co_await filling;
    }
    co_return imported;
}

QCoro::Task<void> AudioLibrary::autofillExport(QString firstPath) {
    if (!m_hooks.autofillAudioExportFromPath)
        co_return;
    try {
        auto filling = m_hooks.autofillAudioExportFromPath(firstPath);
        co_await filling;
    } catch (const std::exception& error) {
        reportFailure(LogLevel::Error, QStringLiteral("audioLibrary.errorDeriveOutputFormat"),
                      failureText(error));
    }
}

void AudioLibrary::updateAudioFile(const QString& id,
                                   const std::function<AudioFileEntry(AudioFileEntry)>& update) {
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files[i].id != id)
            continue;
        // The updater receives a copy and the id is forced back afterwards; a result equal to the
        // old entry, such as setting the same duration again, returns without a signal.
        AudioFileEntry next = update(m_files[i]);
        next.id = id; // an update never re-identifies an entry
        if (next == m_files[i])
            return;
        QList<AudioFileEntry> files = m_files;
        files[i] = std::move(next);
        m_files = std::move(files);
        emit changed();
        return;
    }
}

void AudioLibrary::reorderAudioFiles(const QString& id, int targetIndex) {
    qsizetype from = -1;
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files[i].id == id) {
            from = i;
            break;
        }
    }
    if (from < 0)
        return;
    const qsizetype target = std::clamp<qsizetype>(targetIndex, 0, m_files.size());
    QList<AudioFileEntry> files = m_files;
    const AudioFileEntry entry = files.takeAt(from);
    // The target counts positions before removal, so a forward move subtracts one. With A,B,C,
    // moving A to 2 removes it and inserts it at 1, giving B,A,C; a target of 3 gives B,C,A.
    files.insert(from < target ? target - 1 : target, entry);
    // A target equal to the entry's index or one past it leaves the list equal, so nothing is
    // signalled.
    if (files == m_files)
        return;
    m_files = std::move(files);
    emit changed();
}

void AudioLibrary::clearAudioLibrary() {
    // Clearing an already empty list emits nothing.
    if (m_files.isEmpty())
        return;
    m_files.clear();
    emit changed();
}

} // namespace tessaly::ui
