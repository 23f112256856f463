#pragma once

#include "ui/export/formats/export_formats.h"
#include "ui/planning/track_planner.h"

#include <QString>
#include <optional>

namespace tessaly::ui {

enum class TitleOrigin { Empty, Imported, Manual };

// The project title and where it came from.
struct TitleState {
    QString value;
    TitleOrigin origin = TitleOrigin::Empty;
    bool operator==(const TitleState&) const = default;
};

// Ranges and defaults of the user's settings.
inline constexpr double defaultSilenceThresholdDb = -35;
inline constexpr double minimumSilenceThresholdDb = -60;
inline constexpr double maximumSilenceThresholdDb = -10;
inline constexpr double defaultSilenceMinDurationSeconds = 0.5;
inline constexpr double minimumSilenceMinDurationSeconds = 0.1;
inline constexpr double maximumSilenceMinDurationSeconds = 5;
inline constexpr double defaultTargetTrackLengthSeconds = 600;
inline constexpr double minimumTargetTrackLengthSeconds = 10;

// The user's choices while Tessaly runs; replaced as a whole on every change.
struct ProjectSettings {
    double silenceThresholdDb = defaultSilenceThresholdDb;
    double silenceMinDurationSeconds = defaultSilenceMinDurationSeconds;
    double targetTrackLengthSeconds = defaultTargetTrackLengthSeconds;
    bool deriveTracksSeparatelyForEachFile = true;
    TrackNumberPosition trackNumberPosition = TrackNumberPosition::Before;
    // Every chapter of the sources becomes a track (only where a source has
    // chapters); a choice for the files at hand, so it is not stored.
    bool cutAtChapters = false;
    TitleState titleState;
    std::optional<ExportChoice> audioExport;
    bool operator==(const ProjectSettings&) const = default;
};

// What analysis, planning and export read: the settings with the title's value
// (untrimmed) in place of its state.
struct ProcessingConfig {
    double silenceThresholdDb = defaultSilenceThresholdDb;
    double silenceMinDurationSeconds = defaultSilenceMinDurationSeconds;
    double targetTrackLengthSeconds = defaultTargetTrackLengthSeconds;
    bool deriveTracksSeparatelyForEachFile = true;
    TrackNumberPosition trackNumberPosition = TrackNumberPosition::Before;
    QString title;
    std::optional<ExportChoice> audioExport;
    bool cutAtChapters = false;
    bool operator==(const ProcessingConfig&) const = default;
};

ProcessingConfig processingConfig(const ProjectSettings& settings);

// The planner's input from the committed settings and the source list.
TrackPlanInput trackPlanInput(const ProcessingConfig& config, const QList<AudioFileEntry>& files,
                              bool analysisFailed);

// Nearest whole second (halves upwards), at least 10; none for a value that is
// not a finite number.
std::optional<double> normalizeTargetTrackLength(double seconds);

// The value a pause-detection control shows for its draft: clamped into the
// range, or the default when the draft is not a finite number.
double shownSilenceThresholdDb(double draft);
double shownSilenceMinDurationSeconds(double draft);

QString trackNumberPositionText(TrackNumberPosition position); // "before" / "after"
std::optional<TrackNumberPosition> trackNumberPositionFromText(const QString& text);

// The title's state machine, one function per event.
TitleState titleAfterManualInput(const TitleState& current, const QString& typed);
TitleState titleAfterBlur(const TitleState& current);
TitleState titleAfterImport(const TitleState& current, int existingAudioFileCount,
                            int importedFileCount, const std::optional<QString>& importedTitle);
TitleState titleAfterLibraryCleared(const TitleState& current);

} // namespace tessaly::ui
