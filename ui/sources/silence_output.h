#pragma once

#include "ui/sources/audio_file_entry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {

// The two detection settings a silence analysis runs with.
struct DetectionConfig {
    double silenceThresholdDb = -35;
    double silenceMinDurationSeconds = 0.5;
    bool operator==(const DetectionConfig&) const = default;
};

inline constexpr double kEdgeWindowCapSeconds = 5.0;
inline constexpr double kEdgeToleranceSeconds = 0.001;

// Mean and maximum volume in dB, as volumedetect prints them.
struct VolumeStats {
    double mean = 0;
    double max = 0;
    bool operator==(const VolumeStats&) const = default;
};

// A number in its shortest decimal form, as FFmpeg arguments carry it ("-35", "0.5").
QString formatFfmpegNumber(double value);

// FFmpeg argument lists of the three silencedetect passes and of volumedetect.
QStringList silenceFullPassArguments(const QString& path, const DetectionConfig& config);
QStringList silenceLeadingPassArguments(const QString& path, const DetectionConfig& config);
QStringList silenceTrailingPassArguments(const QString& path, const DetectionConfig& config);
// The trailing pass of a file whose header claims more than decodes: the
// window before `decodedEndSeconds`, found by seeking from the start.
QStringList silenceTrailingPassArguments(const QString& path, const DetectionConfig& config,
                                         double decodedEndSeconds);
QStringList volumePassArguments(const QString& path);

// The "silence_start"/"silence_end | silence_duration" pairs of a pass, in order.
QList<SilenceInterval> parseSilenceLines(const QString& text);

// Where a pass stopped: its last progress time. FFmpeg prints progress to
// the hundredth of a second, while silence ends carry microseconds: a
// silence running to the end may end up to `resolution` past the time.
struct ProgressTime {
    double seconds = 0;
    double resolution = 0;
};
std::optional<ProgressTime> lastProgressTime(const QString& text);

// The edge evaluations on intervals already parsed: the first silence
// starting at 0 (its length up to `processedEnd`), the last one running to
// `processed` (its length from its start, clamped into the window).
std::optional<double> leadingSilenceOf(const QList<SilenceInterval>& intervals,
                                       double processedEnd);
std::optional<double> trailingSilenceOf(const QList<SilenceInterval>& intervals,
                                        const ProgressTime& processed);

// Length of the silence touching the start (leading) or the end (trailing) of
// an edge pass's window, or none. Throws Failure when the output holds no
// progress time to tell where the window ended.
std::optional<double> evaluateLeadingSilence(const QString& text);
std::optional<double> evaluateTrailingSilence(const QString& text);

// The last progress time of a pass: how far its decode got. None without one.
std::optional<double> lastProgressSeconds(const QString& text);

// Throws Failure("Unable to parse volumedetect output. Got:\n<text>").
VolumeStats parseVolumeOutput(const QString& text);

} // namespace tessaly::ui
