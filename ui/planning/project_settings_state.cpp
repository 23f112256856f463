/*
 * Keeps the running application's ProjectSettings record and the drafts of the two pause-detection
 * controls. Each event copies the record, changes one part and hands it to replace, which stores
 * it and emits changed only on a real difference. The target track length, the file-boundary
 * choice and the number position are also written to the preference store; the other settings live
 * only in memory. Title events go through the pure transitions of project_settings, and an export
 * choice is checked against the known formats and the imported paths before it replaces the
 * current one.
 */
#include "ui/planning/project_settings_state.h"

#include "core/failure.h"
#include "core/log.h"
#include "ui/i18n/message_catalogue.h"

#include <cmath>

namespace tessaly::ui {

ProjectSettingsState::ProjectSettingsState(PreferenceStore* store, QObject* parent)
    : QObject(parent), m_preferences(store) {
    // Only the three persisted values are loaded; threshold, minimum pause, chapters, title and
    // export start from the struct defaults.
    const PersistedTrackSettings stored = m_preferences.load();
    m_settings.targetTrackLengthSeconds = stored.targetTrackLengthSeconds;
    m_settings.deriveTracksSeparatelyForEachFile = stored.deriveTracksSeparatelyForEachFile;
    m_settings.trackNumberPosition = stored.trackNumberPosition;
    // The drafts start at the committed values, so the controls first show the defaults.
    m_silenceThresholdDbDraft = m_settings.silenceThresholdDb;
    m_silenceMinDurationSecondsDraft = m_settings.silenceMinDurationSeconds;
}

ProcessingConfig ProjectSettingsState::processingConfig() const {
    return tessaly::ui::processingConfig(m_settings);
}

double ProjectSettingsState::silenceThresholdDbValue() const {
    // Derived from the draft, not the committed setting, so an out-of-range draft shows clamped
    // before any commit.
    return shownSilenceThresholdDb(m_silenceThresholdDbDraft);
}

double ProjectSettingsState::silenceMinDurationSecondsValue() const {
    return shownSilenceMinDurationSeconds(m_silenceMinDurationSecondsDraft);
}

void ProjectSettingsState::replace(const ProjectSettings& next) {
    // Comparing the whole record first means an event that changes nothing emits nothing.
    if (next == m_settings)
        return;
    m_settings = next;
    emit changed();
}

void ProjectSettingsState::warn(const QString& message, const std::exception& error) const {
    logging::warn(message + u' ' + failureText(error));
}

void ProjectSettingsState::setTitle(const QString& typed) {
    ProjectSettings next = m_settings;
    next.titleState = titleAfterManualInput(next.titleState, typed);
    replace(next);
}

void ProjectSettingsState::normalizeTitleOnBlur() {
    ProjectSettings next = m_settings;
    next.titleState = titleAfterBlur(next.titleState);
    replace(next);
}

void ProjectSettingsState::applyImportedTitleAfterImport(
    int existingAudioFileCount, int importedFileCount,
    const std::function<std::optional<QString>()>& importedTitle) {
    std::optional<QString> title;
    // The getter is called only when its answer can matter, and only if the function object is
    // non-empty.
    if (existingAudioFileCount == 0 && importedFileCount > 0 && importedTitle) {
        try {
            title = importedTitle();
        } catch (const std::exception& error) {
            // On failure the title stays none, and titleAfterImport then keeps the current state.
            reportFailure(LogLevel::Error, QStringLiteral("audioLibrary.errorDeriveTitle"),
                          failureText(error));
        }
    }
    // Read the record only now: the getter may have changed it meanwhile.
    ProjectSettings next = m_settings;
    next.titleState =
        titleAfterImport(next.titleState, existingAudioFileCount, importedFileCount, title);
    replace(next);
}

void ProjectSettingsState::resetTitleAndAudioExport() {
    ProjectSettings next = m_settings;
    next.titleState = titleAfterLibraryCleared(next.titleState);
    // Clearing the library always drops the export choice; the title survives only when it was
    // typed.
    next.audioExport.reset();
    replace(next);
}

void ProjectSettingsState::setTargetTrackLengthSeconds(double seconds, bool persist) {
    const std::optional<double> normalized = normalizeTargetTrackLength(seconds);
    // NaN and infinities are rejected before any change; 12.4 applies as 12.
    if (!normalized)
        return; // not a number: nothing to apply or store
    ProjectSettings next = m_settings;
    next.targetTrackLengthSeconds = *normalized;
    replace(next);
    // Without persist the value applies only in memory.
    if (!persist)
        return;
    // The store is written even when replace saw no change. A failure is only logged and the
    // in-memory value stays.
    try {
        m_preferences.storeTargetTrackLength(*normalized);
    } catch (const std::exception& error) {
        warn(QStringLiteral("Could not persist target track duration."), error);
    }
}

void ProjectSettingsState::setDeriveTracksSeparatelyForEachFile(bool separate) {
    ProjectSettings next = m_settings;
    next.deriveTracksSeparatelyForEachFile = separate;
    replace(next);
    // Unlike the target length, this choice is always written to the store.
    try {
        m_preferences.storeDeriveTracksSeparatelyForEachFile(separate);
    } catch (const std::exception& error) {
        warn(QStringLiteral("Could not persist track file-boundary setting."), error);
    }
}

void ProjectSettingsState::setCutAtChapters(bool atChapters) {
    ProjectSettings next = m_settings;
    next.cutAtChapters = atChapters;
    // Not written to the store, so every run starts with false.
    replace(next);
}

void ProjectSettingsState::setTrackNumberPosition(TrackNumberPosition position) {
    ProjectSettings next = m_settings;
    next.trackNumberPosition = position;
    replace(next);
    try {
        m_preferences.storeTrackNumberPosition(position);
    } catch (const std::exception& error) {
        warn(QStringLiteral("Could not persist track number position."), error);
    }
}

void ProjectSettingsState::setSilenceThresholdDbDraft(double value) {
    if (value == m_silenceThresholdDbDraft)
        return;
    m_silenceThresholdDbDraft = value;
    emit changed();
}

void ProjectSettingsState::setSilenceMinDurationSecondsDraft(double value) {
    if (value == m_silenceMinDurationSecondsDraft)
        return;
    m_silenceMinDurationSecondsDraft = value;
    emit changed();
}

// A commit keeps the value inside the setting's range and brings the draft back
// to the committed value.
void ProjectSettingsState::commitSilenceThresholdDb(double value) {
    if (!std::isfinite(value))
        return;
    ProjectSettings next = m_settings;
    next.silenceThresholdDb = shownSilenceThresholdDb(value);
    // With -60 already committed and the draft at -80, commit(-80) clamps to -60 and leaves the
    // record equal, so replace emits nothing; the explicit emit lets the controls re-read the
    // draft, now back at -60.
    const bool draftMoves = m_silenceThresholdDbDraft != next.silenceThresholdDb;
    // The draft is set before replace emits, so listeners read the new draft together with the new
    // setting.
    m_silenceThresholdDbDraft = next.silenceThresholdDb;
    if (next == m_settings && draftMoves)
        emit changed();
    replace(next);
}

void ProjectSettingsState::commitSilenceMinDurationSeconds(double value) {
    if (!std::isfinite(value))
        return;
    ProjectSettings next = m_settings;
    next.silenceMinDurationSeconds = shownSilenceMinDurationSeconds(value);
    const bool draftMoves = m_silenceMinDurationSecondsDraft != next.silenceMinDurationSeconds;
    m_silenceMinDurationSecondsDraft = next.silenceMinDurationSeconds;
    if (next == m_settings && draftMoves)
        emit changed();
    replace(next);
}

void ProjectSettingsState::setAudioExportFormat(const QString& formatId,
                                                const QStringList& importedPaths) {
    // An unknown id leaves the current choice untouched.
    if (!findExportFormat(formatId))
        return; // the selector offers only known formats
    ProjectSettings next = m_settings;
    // A new format replaces the whole choice, preset included, with what startingExportChoice
    // gives for these files.
    next.audioExport = startingExportChoice(formatId, importedPaths);
    replace(next);
}

void ProjectSettingsState::setAudioEncodingPreset(const QString& presetId,
                                                  const QStringList& importedPaths) {
    // A preset cannot be chosen before a format exists.
    if (!m_settings.audioExport)
        return;
    const ExportChoice candidate{m_settings.audioExport->format, presetId};
    // The candidate keeps the current format and must be offered for these files, or nothing
    // changes.
    if (!isOfferedChoice(candidate, importedPaths))
        return;
    ProjectSettings next = m_settings;
    next.audioExport = candidate;
    replace(next);
}

void ProjectSettingsState::syncAudioExport(const QStringList& importedPaths) {
    // Nothing happens when no choice exists or the current one is still offered for these files.
    if (!m_settings.audioExport || isOfferedChoice(*m_settings.audioExport, importedPaths))
        return;
    // A choice with an unknown format is left as it is rather than normalised.
    if (!findExportFormat(m_settings.audioExport->format))
        return;
    ProjectSettings next = m_settings;
    next.audioExport = normalizeExportChoice(*next.audioExport, importedPaths);
    replace(next);
}

void ProjectSettingsState::autofillAudioExport(const ExportChoice& choice,
                                               const QStringList& importedPaths) {
    // Never overwrites an existing choice and ignores unknown formats.
    if (m_settings.audioExport || !findExportFormat(choice.format))
        return;
    ProjectSettings next = m_settings;
    next.audioExport = normalizeExportChoice(choice, importedPaths);
    replace(next);
}

void ProjectSettingsState::autofillAudioExportFromFirstImport(const QString& firstPath,
                                                              const QStringList& importedPaths) {
    // Checked before deriving, so no file is examined once a choice exists.
    if (m_settings.audioExport)
        return;
    try {
        autofillAudioExport(exportChoiceForImportedFile(firstPath), importedPaths);
    } catch (const std::exception& error) {
        // On failure the choice stays empty.
        reportFailure(LogLevel::Error, QStringLiteral("audioLibrary.errorDeriveOutputFormat"),
                      failureText(error));
    }
}

} // namespace tessaly::ui
