/*
 * Pure helpers behind the project settings. They build the processing config and the planner input
 * from the settings, round or clamp numeric input, convert the track number position to and from
 * text, and compute the title's transitions. Each returns a new value and leaves its arguments
 * unchanged.
 */
#include "ui/planning/project_settings.h"

#include <algorithm>
#include <cmath>

namespace tessaly::ui {

ProcessingConfig processingConfig(const ProjectSettings& settings) {
    // The values are positional and follow ProcessingConfig's field order, which differs from
    // ProjectSettings: title comes before audioExport and cutAtChapters comes last.
    return {settings.silenceThresholdDb,
            settings.silenceMinDurationSeconds,
            settings.targetTrackLengthSeconds,
            settings.deriveTracksSeparatelyForEachFile,
            settings.trackNumberPosition,
            settings.titleState.value,
            settings.audioExport,
            settings.cutAtChapters};
}

TrackPlanInput trackPlanInput(const ProcessingConfig& config, const QList<AudioFileEntry>& files,
                              bool analysisFailed) {
    // The empty braces value-initialise the member that sits between analysisFailed and
    // cutAtChapters.
    return {files,
            config.title,
            config.targetTrackLengthSeconds,
            config.silenceMinDurationSeconds,
            config.deriveTracksSeparatelyForEachFile,
            config.trackNumberPosition,
            analysisFailed,
            {},
            config.cutAtChapters};
}

std::optional<double> normalizeTargetTrackLength(double seconds) {
    if (!std::isfinite(seconds))
        return std::nullopt;
    // Adding 0.5 before floor rounds halves upwards: 12.5 gives 13, and 4.4 gives 4, which is then
    // raised to 10.
    return std::max(minimumTargetTrackLengthSeconds, std::floor(seconds + 0.5));
}

static double shown(double draft, double low, double high, double fallback) {
    // A threshold draft of -80 shows -60, and an infinite or NaN draft shows the default -35.
    return std::isfinite(draft) ? std::clamp(draft, low, high) : fallback;
}

double shownSilenceThresholdDb(double draft) {
    return shown(draft, minimumSilenceThresholdDb, maximumSilenceThresholdDb,
                 defaultSilenceThresholdDb);
}

double shownSilenceMinDurationSeconds(double draft) {
    return shown(draft, minimumSilenceMinDurationSeconds, maximumSilenceMinDurationSeconds,
                 defaultSilenceMinDurationSeconds);
}

QString trackNumberPositionText(TrackNumberPosition position) {
    return position == TrackNumberPosition::Before ? QStringLiteral("before")
                                                   : QStringLiteral("after");
}

std::optional<TrackNumberPosition> trackNumberPositionFromText(const QString& text) {
    if (text == u"before")
        return TrackNumberPosition::Before;
    if (text == u"after")
        return TrackNumberPosition::After;
    return std::nullopt; // case matters: "After" is not a position
}

static bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

// "_" and "." become spaces while typing, so a title never holds either.
TitleState titleAfterManualInput(const TitleState&, const QString& typed) {
    QString replaced = typed;
    replaced.replace(u'_', u' ').replace(u'.', u' ');
    // Text made only of spaces, "_" or "." resets to the empty state with origin Empty.
    if (isBlank(replaced))
        return {};
    // The typed text is kept untrimmed; trimming waits for blur.
    return {replaced, TitleOrigin::Manual};
}

TitleState titleAfterBlur(const TitleState& current) {
    const QString trimmed = current.value.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Blur trims the title but keeps its origin, so a typed title stays Manual.
    return {trimmed, current.origin};
}

TitleState titleAfterImport(const TitleState& current, int existingAudioFileCount,
                            int importedFileCount, const std::optional<QString>& importedTitle) {
    if (existingAudioFileCount == 0) {
        // Only a first import into an empty list, with a blank current title and a non-blank
        // imported one, sets an Imported title; otherwise the state stays as it is.
        if (importedFileCount > 0 && isBlank(current.value) && importedTitle &&
            !isBlank(*importedTitle))
            return {importedTitle->trimmed(), TitleOrigin::Imported};
        return current;
    }
    // Adding to a non-empty list drops a title that was not typed.
    return current.origin == TitleOrigin::Manual ? current : TitleState{};
}

TitleState titleAfterLibraryCleared(const TitleState& current) {
    // The same rule as importing into a non-empty list: only a typed title survives.
    return current.origin == TitleOrigin::Manual ? current : TitleState{};
}

} // namespace tessaly::ui
