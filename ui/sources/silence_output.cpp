/*
 * Builds the FFmpeg argument lists for the silencedetect and volumedetect passes and turns their
 * text output into silence intervals, edge silence lengths, progress times and volume figures. The
 * full pass uses the configured minimum duration. The edge passes decode only a window of
 * min(minimum duration, 5 s) with d=0, so that a silence of any length touching the window's edge
 * is reported. The leading and trailing evaluations parse the intervals and then find where the
 * window ended from the last "time=" progress marker. The parsers throw Failure when a marker they
 * need is missing.
 */
#include "ui/sources/silence_output.h"

#include "core/failure.h"
#include "ui/engine/ffmpeg_runner.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tessaly::ui {

namespace {

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// The prefix ends in "d=" so that callers append the minimum duration: the configured one for the
// full pass, 0 for the edge passes. For example, threshold -35 gives
// "silencedetect=noise=-35dB:d=".
QString filterPrefix(const DetectionConfig& config) {
    return QStringLiteral("silencedetect=noise=") + formatFfmpegNumber(config.silenceThresholdDb) +
           QStringLiteral("dB:d=");
}

// A minimum of 0.5 s gives a 0.5 s window, and a minimum of 8 s is capped to 5 s.
double edgeWindow(const DetectionConfig& config) {
    return std::min(config.silenceMinDurationSeconds, kEdgeWindowCapSeconds);
}

// Drops video, subtitle and data streams and writes to the null muxer, so the pass only decodes
// the audio and the filter's log lines are the useful output.
QStringList nullOutputTail() {
    return {QStringLiteral("-vn"), QStringLiteral("-sn"),  QStringLiteral("-dn"),
            QStringLiteral("-f"),  QStringLiteral("null"), QStringLiteral("-")};
}

// "-t" stops the decode after the window, and d=0 makes silencedetect report a silence however
// short it is.
QStringList edgePassTail(const DetectionConfig& config) {
    QStringList args{QStringLiteral("-t"), formatFfmpegNumber(edgeWindow(config)),
                     QStringLiteral("-af"), filterPrefix(config) + QStringLiteral("0")};
    return args + nullOutputTail();
}

// The edge evaluations need the window's end to clamp or match silences against, so a missing or
// zero time is an error here, not an empty result.
ProgressTime processedEnd(const QString& text) {
    const std::optional<ProgressTime> last = lastProgressTime(text);
    if (!last || !(last->seconds > 0))
        throw Failure(QStringLiteral("Invalid silencedetect probe: missing processed-end marker."));
    return *last;
}

// Turns a zero or negative length into none, so an edge silence of no length reads as no silence.
std::optional<double> positive(double value) {
    if (value > 0)
        return value;
    return std::nullopt;
}

} // namespace

// Each match overwrites `last`, so the final progress time wins. "time=00:01:02.50" gives 62.5 s
// with resolution 0.01 because it has two decimals; three or more decimals give resolution 0.
std::optional<ProgressTime> lastProgressTime(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(time=\s*(\d+):([0-5]?\d):([0-5]?\d(?:\.(\d+))?))"), kCaseless);
    std::optional<ProgressTime> last;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const qsizetype decimals = match.captured(4).size();
        last = ProgressTime{match.captured(1).toDouble() * 3600 +
                                match.captured(2).toDouble() * 60 + match.captured(3).toDouble(),
                            decimals >= 3 ? 0.0 : 0.01};
    }
    return last;
}

// Shortest round-trip form: 0.5 becomes "0.5" and -35.0 becomes "-35".
QString formatFfmpegNumber(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QStringList silenceFullPassArguments(const QString& path, const DetectionConfig& config) {
    QStringList args = FfmpegRunner::inputArguments(path);
    args << QStringLiteral("-af")
         << filterPrefix(config) + formatFfmpegNumber(config.silenceMinDurationSeconds);
    return args + nullOutputTail();
}

QStringList silenceLeadingPassArguments(const QString& path, const DetectionConfig& config) {
    return FfmpegRunner::inputArguments(path) + edgePassTail(config);
}

// "-sseof" is inserted just before "-i" so that it applies to the input and the decode starts one
// window before the end. A 0.5 s window gives "-sseof -0.5".
QStringList silenceTrailingPassArguments(const QString& path, const DetectionConfig& config) {
    QStringList input = FfmpegRunner::inputArguments(path);
    const qsizetype at = input.indexOf(QStringLiteral("-i"));
    input.insert(at, QStringLiteral("-sseof"));
    input.insert(at + 1, QStringLiteral("-") + formatFfmpegNumber(edgeWindow(config)));
    return input + edgePassTail(config);
}

QStringList silenceTrailingPassArguments(const QString& path, const DetectionConfig& config,
                                         double decodedEndSeconds) {
    QStringList input = FfmpegRunner::inputArguments(path);
    // Decoded end 120 with a 0.5 s window seeks to 119.5. When the decoded length is no longer
    // than the window, no seek is added and the pass decodes from the start.
    const double from = std::max(0.0, decodedEndSeconds - edgeWindow(config));
    if (from > 0) {
        const qsizetype at = input.indexOf(QStringLiteral("-i"));
        input.insert(at, QStringLiteral("-ss"));
        input.insert(at + 1, formatFfmpegNumber(from));
    }
    return input + edgePassTail(config);
}

// Gives none for a missing or zero time, where processedEnd would throw.
std::optional<double> lastProgressSeconds(const QString& text) {
    const std::optional<ProgressTime> last = lastProgressTime(text);
    if (!last || !(last->seconds > 0))
        return std::nullopt;
    return last->seconds;
}

QStringList volumePassArguments(const QString& path) {
    QStringList args = FfmpegRunner::inputArguments(path);
    args << QStringLiteral("-af") << QStringLiteral("volumedetect");
    return args + nullOutputTail();
}

// Each end line is paired with the start line before it. An end with no pending start gets start =
// end − duration, rounded to the millisecond: end 3.2 and duration 1.5 give 1.7. A second start
// before any end replaces the first one, and a start never followed by an end yields no interval.
QList<SilenceInterval> parseSilenceLines(const QString& text) {
    // FFmpeg writes times below 0.0001 s in exponent form ("2.26757e-05"):
    // the exponent belongs to the number.
    static const QRegularExpression startRe(
        QStringLiteral(R"(silence_start:\s*([0-9.]+(?:e[-+]?[0-9]+)?))"), kCaseless);
    static const QRegularExpression endRe(
        QStringLiteral(R"(silence_end:\s*([0-9.]+(?:e[-+]?[0-9]+)?)\s*\|\s*)"
                       R"(silence_duration:\s*([0-9.]+(?:e[-+]?[0-9]+)?))"),
        kCaseless);
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));

    QList<SilenceInterval> intervals;
    double pendingStart = 0;
    bool hasPendingStart = false;
    // Splitting on both CR and LF also separates the lines FFmpeg ends with a carriage return.
    for (const QString& line : text.split(breaks)) {
        if (const auto start = startRe.match(line); start.hasMatch()) {
            pendingStart = start.captured(1).toDouble();
            hasPendingStart = true;
            continue;
        }
        if (const auto end = endRe.match(line); end.hasMatch()) {
            SilenceInterval interval;
            interval.end = end.captured(1).toDouble();
            interval.duration = end.captured(2).toDouble();
            interval.start = hasPendingStart
                                 ? pendingStart
                                 : std::round((interval.end - interval.duration) * 1000) / 1000;
            intervals << interval;
            hasPendingStart = false;
        }
    }
    return intervals;
}

// Takes the first interval starting within 1 ms of 0. Its length is its end capped at the window's
// end, so a silence reported past the window counts only up to it.
std::optional<double> leadingSilenceOf(const QList<SilenceInterval>& intervals,
                                       double processedEnd) {
    for (const auto& interval : intervals) {
        if (std::abs(interval.start) <= kEdgeToleranceSeconds)
            return positive(std::max(0.0, std::min(interval.end, processedEnd)));
    }
    return std::nullopt;
}

// Scans from the last interval. The tolerance widens by the progress resolution: a processed time
// of 5.00 with resolution 0.01 accepts an end of 5.008. The length runs from the start, clamped
// into [0, end], to the processed end: start 3.2 gives 1.8.
std::optional<double> trailingSilenceOf(const QList<SilenceInterval>& intervals,
                                        const ProgressTime& processed) {
    const double end = processed.seconds;
    const double tolerance = kEdgeToleranceSeconds + processed.resolution;
    for (auto it = intervals.crbegin(); it != intervals.crend(); ++it) {
        if (std::abs(it->end - end) <= tolerance)
            return positive(end - std::clamp(it->start, 0.0, end));
    }
    return std::nullopt;
}

// Throws through processedEnd when the text has no usable progress time.
std::optional<double> evaluateLeadingSilence(const QString& text) {
    return leadingSilenceOf(parseSilenceLines(text), processedEnd(text).seconds);
}

std::optional<double> evaluateTrailingSilence(const QString& text) {
    return trailingSilenceOf(parseSilenceLines(text), processedEnd(text));
}

// Uses the first mean and first max found. Both must be present, or a Failure carries the whole
// output.
VolumeStats parseVolumeOutput(const QString& text) {
    static const QRegularExpression meanRe(
        QStringLiteral(R"(mean_volume:\s*(-?\d+(?:\.\d+)?)\s*dB)"), kCaseless);
    static const QRegularExpression maxRe(QStringLiteral(R"(max_volume:\s*(-?\d+(?:\.\d+)?)\s*dB)"),
                                          kCaseless);
    const auto mean = meanRe.match(text);
    const auto max = maxRe.match(text);
    if (!mean.hasMatch() || !max.hasMatch())
        throw Failure(QStringLiteral("Unable to parse volumedetect output. Got:\n") + text);
    return {mean.captured(1).toDouble(), max.captured(1).toDouble()};
}

} // namespace tessaly::ui
