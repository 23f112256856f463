/*
 * Formats analysis results and track plans for output. formatClock renders times, fileLine
 * summarises one analysed file, planTable lays out the plan as an aligned text table, and
 * reportJson builds the --json document. That document holds the files, tracks and forced cuts,
 * plus the export when one ran. exportProgressDetail builds the detail text shown beside export
 * progress. Reviews are matched to tracks by index; a track without a review gets an empty note in
 * the table and a default TrackReview in JSON.
 */
#include "app/cli/cli_report.h"

#include "ui/export/export_job.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tessaly::cli {

namespace {

// One decimal, so -18.26 prints as "-18.3 dB"; an unset value prints "unknown".
QString decibels(const std::optional<double>& value) {
    return value ? QStringLiteral("%1 dB").arg(*value, 0, 'f', 1) : QStringLiteral("unknown");
}

// Optional fields such as duration and the volumes go through JsonValue's optional constructor and
// print as null when unset.
JsonValue fileJson(const ui::AudioFileEntry& file) {
    JsonValue silences = JsonValue::array();
    for (const auto& interval : file.silenceIntervals)
        silences.append(JsonValue::object()
                            .insert(QStringLiteral("start"), interval.start)
                            .insert(QStringLiteral("end"), interval.end)
                            .insert(QStringLiteral("duration"), interval.duration));
    // Copied into a list and sorted, so the output order does not depend on the container's own
    // order.
    QStringList kinds(file.analysisFailureKinds.cbegin(), file.analysisFailureKinds.cend());
    kinds.sort();
    JsonValue kindArray = JsonValue::array();
    for (const QString& kind : kinds)
        kindArray.append(kind);
    JsonValue chapters = JsonValue::array();
    for (const auto& chapter : file.chapters)
        chapters.append(JsonValue::object()
                            .insert(QStringLiteral("start"), chapter.start)
                            .insert(QStringLiteral("end"), chapter.end)
                            .insert(QStringLiteral("title"), chapter.title));
    JsonValue value = JsonValue::object();
    value.insert(QStringLiteral("path"), file.path)
        .insert(QStringLiteral("duration"), file.duration)
        .insert(QStringLiteral("codecName"), file.codecName)
        .insert(QStringLiteral("sampleRateHz"), file.sampleRateHz)
        .insert(QStringLiteral("channelLayoutLabel"), file.channelLayoutLabel)
        .insert(QStringLiteral("bitDepth"), file.bitDepth)
        .insert(QStringLiteral("meanVolume"), file.meanVolume)
        .insert(QStringLiteral("maxVolume"), file.maxVolume)
        .insert(QStringLiteral("silenceIntervals"), silences)
        .insert(QStringLiteral("leadingSilenceDurationSeconds"), file.leadingSilenceDurationSeconds)
        .insert(QStringLiteral("trailingSilenceDurationSeconds"),
                file.trailingSilenceDurationSeconds)
        .insert(QStringLiteral("analysisFailureKinds"), kindArray)
        .insert(QStringLiteral("chapters"), chapters);
    return value;
}

JsonValue trackJson(const ui::PlannedTrack& track, const ui::TrackReview& review) {
    JsonValue segments = JsonValue::array();
    for (const auto& segment : track.sourceSegments)
        segments.append(JsonValue::object()
                            .insert(QStringLiteral("inputPath"), segment.inputPath)
                            .insert(QStringLiteral("start"), segment.start)
                            .insert(QStringLiteral("end"), segment.end));
    JsonValue value = JsonValue::object();
    value.insert(QStringLiteral("trackNumber"), track.trackNumber)
        .insert(QStringLiteral("title"), track.title)
        .insert(QStringLiteral("sourceSegments"), segments)
        .insert(QStringLiteral("durationSeconds"), ui::trackDurationSeconds(track))
        .insert(QStringLiteral("cutForced"), review.startsAtForcedCut)
        .insert(QStringLiteral("longestStretchWithoutPauseSeconds"),
                review.longestStretchWithoutPauseSeconds)
        .insert(QStringLiteral("secondsPastTargetWithoutPause"),
                review.secondsPastTargetWithoutPause)
        .insert(QStringLiteral("runsLong"), review.runsLong);
    return value;
}

// Notes are joined with "; ", for example "forced cut; long: no pause for 1:05.0 after the
// target"; with neither note the text is empty.
QString trackNote(const ui::TrackReview& review) {
    QStringList notes;
    if (review.startsAtForcedCut)
        notes << QStringLiteral("forced cut");
    if (review.runsLong)
        notes << QStringLiteral("long: no pause for %1 after the target")
                     .arg(formatClock(review.secondsPastTargetWithoutPause));
    return notes.join(QStringLiteral("; "));
}

} // namespace

// Rounds to tenths after clamping negatives to 0. Example: 3723.46 gives 37235 tenths, so whole
// 3723 and fraction 5, which prints "1:02:03.5".
QString formatClock(double seconds) {
    const double tenths = std::round(std::max(0.0, seconds) * 10.0);
    const qint64 whole = qint64(tenths) / 10;
    const int fraction = int(qint64(tenths) % 10);
    const qint64 hours = whole / 3600;
    const int minutes = int(whole / 60 % 60);
    const int secs = int(whole % 60);
    // Hours appear only when nonzero. Without them minutes are unpadded: 65 gives "1:05.0", and
    // 59.96 rounds up to "1:00.0".
    if (hours > 0)
        return QStringLiteral("%1:%2:%3.%4")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secs, 2, 10, QLatin1Char('0'))
            .arg(fraction);
    return QStringLiteral("%1:%2.%3").arg(minutes).arg(secs, 2, 10, QLatin1Char('0')).arg(fraction);
}

QString fileLine(const ui::AudioFileEntry& file) {
    const QString duration =
        file.duration ? formatClock(*file.duration) : QStringLiteral("duration unknown");
    // Chooses "pause" or "pauses" from the count, so one pause reads "1 pause".
    const qsizetype pauses = file.silenceIntervals.size();
    // One multi-argument arg(): a "%1" in a file name stays as it is.
    QString line = QStringLiteral("%1: %2, %3 %4, mean volume %5, max volume %6")
                       .arg(ui::fileNameOf(file.path), duration, QString::number(pauses),
                            pauses == 1 ? QStringLiteral("pause") : QStringLiteral("pauses"),
                            decibels(file.meanVolume), decibels(file.maxVolume));
    if (!file.chapters.isEmpty())
        line += file.chapters.size() == 1
                    ? QStringLiteral(", 1 chapter")
                    : QStringLiteral(", %1 chapters").arg(file.chapters.size());
    if (!file.analysisFailureKinds.isEmpty()) {
        QStringList kinds(file.analysisFailureKinds.cbegin(), file.analysisFailureKinds.cend());
        kinds.sort();
        line += QStringLiteral(" (analysis failed: %1)").arg(kinds.join(QStringLiteral(", ")));
    }
    return line;
}

// Every column starts with its header cell (the notes column with an empty one), so row 0 of each
// list is the header row.
QString planTable(const ui::TrackPlan& plan) {
    const QList<ui::PlannedTrack>& tracks = plan.tracks;
    QStringList titles{QStringLiteral("Title")};
    QStringList starts{QStringLiteral("Start")};
    QStringList lengths{QStringLiteral("Length")};
    QStringList sources{QStringLiteral("Source")};
    QStringList numbers{QStringLiteral("#")};
    QStringList notes{QString()};
    // Start is the running sum of track lengths on the output, not a source time. Lengths 600 and
    // 610 give starts 0:00.0, 10:00.0 and 20:10.0.
    double position = 0;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const ui::PlannedTrack& track = tracks[i];
        notes << (i < plan.reviews.size() ? trackNote(plan.reviews[i]) : QString());
        const double length = ui::trackDurationSeconds(track);
        numbers << QString::number(track.trackNumber);
        titles << track.title;
        starts << formatClock(position);
        lengths << formatClock(length);
        QStringList pieces;
        for (const auto& segment : track.sourceSegments)
            pieces << QStringLiteral("%1 %2-%3")
                          .arg(ui::fileNameOf(segment.inputPath), formatClock(segment.start),
                               formatClock(segment.end));
        sources << pieces.join(QStringLiteral(" + "));
        position += length;
    }
    // Width is the longest cell by QString length, header included.
    const auto width = [](const QStringList& column) {
        qsizetype widest = 0;
        for (const auto& cell : column)
            widest = std::max(widest, cell.size());
        return int(widest);
    };
    const int numberWidth = width(numbers);
    const int titleWidth = width(titles);
    const int startWidth = width(starts);
    const int lengthWidth = width(lengths);
    const int sourceWidth = width(sources);
    QString table;
    // Padding the last column can leave spaces at the end of a row, and the trailing-space trim
    // below removes them.
    for (qsizetype row = 0; row < numbers.size(); ++row) {
        // Padded by hand: chained arg() would expand a "%1" in a title.
        QString line = numbers[row].rightJustified(numberWidth) + QStringLiteral("  ") +
                       titles[row].leftJustified(titleWidth) + QStringLiteral("  ") +
                       starts[row].rightJustified(startWidth) + QStringLiteral("  ") +
                       lengths[row].rightJustified(lengthWidth) + QStringLiteral("  ") +
                       sources[row].leftJustified(sourceWidth);
        if (!notes[row].isEmpty())
            line += QStringLiteral("  ") + notes[row];
        while (line.endsWith(u' '))
            line.chop(1);
        table += line + u'\n';
    }
    return table;
}

JsonValue reportJson(const QList<ui::AudioFileEntry>& files, const ui::TrackPlan& plan,
                     const std::optional<ExportOutcome>& exported) {
    JsonValue fileArray = JsonValue::array();
    for (const auto& file : files)
        fileArray.append(fileJson(file));
    JsonValue trackArray = JsonValue::array();
    for (qsizetype i = 0; i < plan.tracks.size(); ++i)
        trackArray.append(trackJson(plan.tracks[i],
                                    i < plan.reviews.size() ? plan.reviews[i] : ui::TrackReview{}));
    JsonValue forcedArray = JsonValue::array();
    for (const auto& placement : plan.forcedCuts)
        forcedArray.append(
            JsonValue::object()
                .insert(QStringLiteral("requestedSeconds"), placement.requestedSeconds)
                .insert(QStringLiteral("cutSeconds"), placement.cutSeconds));
    JsonValue document = JsonValue::object();
    document.insert(QStringLiteral("files"), fileArray)
        .insert(QStringLiteral("totalDurationSeconds"), plan.totalDurationSeconds)
        .insert(QStringLiteral("tracks"), trackArray)
        .insert(QStringLiteral("forcedCuts"), forcedArray);
    // The "export" key is present only when an export ran. Within it, "playlist" appears only when
    // one was written.
    if (exported) {
        JsonValue written = JsonValue::array();
        for (const QString& path : exported->files)
            written.append(path);
        JsonValue outcome = JsonValue::object();
        outcome.insert(QStringLiteral("folder"), exported->folder)
            .insert(QStringLiteral("format"), exported->format)
            .insert(QStringLiteral("encodingPreset"), exported->encodingPreset)
            .insert(QStringLiteral("files"), written);
        if (exported->playlist)
            outcome.insert(QStringLiteral("playlist"), *exported->playlist);
        document.insert(QStringLiteral("export"), outcome);
    }
    return document;
}

// Checked in order: in single-file mode, the file name and the current chapter number; one file
// being written, its name; several, "tracks " plus the position ranges; otherwise empty.
QString exportProgressDetail(const ui::ExportProgress& progress) {
    if (progress.singleFile && !progress.writingFileNames.isEmpty())
        return QStringLiteral("%1, chapter %2")
            .arg(progress.writingFileNames.first())
            .arg(progress.currentTrackNumber);
    if (progress.writingFileNames.size() == 1)
        return progress.writingFileNames.first();
    if (progress.writingPositions.isEmpty())
        return QString();
    return QStringLiteral("tracks ") + ui::trackPositionRanges(progress.writingPositions);
}

} // namespace tessaly::cli
