#pragma once

#include "ui/planning/project_settings.h"
#include "ui/planning/track_preferences.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace tessaly::ui {

class PreferenceStore;

// Holds the one ProjectSettings record of the running application. Every
// operation computes the new record from the latest one and replaces it as a
// whole, so changes that arrive together never overwrite each other; `changed`
// follows every real change. Store failures are logged as warnings and the new
// value stays in effect.
class ProjectSettingsState : public QObject {
    Q_OBJECT
public:
    // Starts from the defaults and the three stored values; `store` may be null.
    explicit ProjectSettingsState(PreferenceStore* store, QObject* parent = nullptr);

    const ProjectSettings& settings() const { return m_settings; }
    ProcessingConfig processingConfig() const;

    // Draft values of the pause-detection controls, as the controls show them.
    double silenceThresholdDbValue() const;
    double silenceMinDurationSecondsValue() const;

    void setTitle(const QString& typed);
    void normalizeTitleOnBlur();
    // `importedTitle` is asked only for a first import into an empty list; a
    // throwing getter is logged and counts as no title.
    void
    applyImportedTitleAfterImport(int existingAudioFileCount, int importedFileCount,
                                  const std::function<std::optional<QString>()>& importedTitle);
    void resetTitleAndAudioExport();

    void setTargetTrackLengthSeconds(double seconds, bool persist = false);
    void setDeriveTracksSeparatelyForEachFile(bool separate);
    void setTrackNumberPosition(TrackNumberPosition position);
    void setCutAtChapters(bool atChapters);

    void setSilenceThresholdDbDraft(double value);
    void setSilenceMinDurationSecondsDraft(double value);
    void commitSilenceThresholdDb(double value);
    void commitSilenceMinDurationSeconds(double value);

    void setAudioExportFormat(const QString& formatId, const QStringList& importedPaths);
    void setAudioEncodingPreset(const QString& presetId, const QStringList& importedPaths);
    void syncAudioExport(const QStringList& importedPaths);
    // Only while no choice exists: the given choice, normalised for these files.
    void autofillAudioExport(const ExportChoice& choice, const QStringList& importedPaths);
    // Derives the choice from the first imported file and autofills it; a
    // failure is logged as "Failed to derive output format from imported file".
    void autofillAudioExportFromFirstImport(const QString& firstPath,
                                            const QStringList& importedPaths);

signals:
    void changed();

private:
    void replace(const ProjectSettings& next);
    void warn(const QString& message, const std::exception& error) const;

    TrackPreferences m_preferences;
    ProjectSettings m_settings;
    double m_silenceThresholdDbDraft;
    double m_silenceMinDurationSecondsDraft;
};

} // namespace tessaly::ui
