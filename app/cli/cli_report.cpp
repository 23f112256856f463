#include "app/cli/cli_report.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tessaly::cli {

namespace {

template <typename T> QJsonValue orNull(const std::optional<T>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString decibels(const std::optional<double>& value) {
    return value ? QStringLiteral("%1 dB").arg(*value, 0, 'f', 1) : QStringLiteral("unknown");
}

QJsonObject fileJson(const ui::AudioFileEntry& file) {
    QJsonArray silences;
    for (const auto& interval : file.silenceIntervals)
        silences.append(QJsonObject{{QStringLiteral("start"), interval.start},
                                    {QStringLiteral("end"), interval.end},
                                    {QStringLiteral("duration"), interval.duration}});
    QStringList kinds(file.analysisFailureKinds.cbegin(), file.analysisFailureKinds.cend());
    kinds.sort();
    return QJsonObject{{QStringLiteral("path"), file.path},
                       {QStringLiteral("duration"), orNull(file.duration)},
                       {QStringLiteral("codecName"), orNull(file.codecName)},
                       {QStringLiteral("sampleRateHz"), orNull(file.sampleRateHz)},
                       {QStringLiteral("channelLayoutLabel"), orNull(file.channelLayoutLabel)},
                       {QStringLiteral("bitDepth"), orNull(file.bitDepth)},
                       {QStringLiteral("meanVolume"), orNull(file.meanVolume)},
                       {QStringLiteral("maxVolume"), orNull(file.maxVolume)},
                       {QStringLiteral("silenceIntervals"), silences},
                       {QStringLiteral("leadingSilenceDurationSeconds"),
                        orNull(file.leadingSilenceDurationSeconds)},
                       {QStringLiteral("trailingSilenceDurationSeconds"),
                        orNull(file.trailingSilenceDurationSeconds)},
                       {QStringLiteral("analysisFailureKinds"), QJsonArray::fromStringList(kinds)}};
}

QJsonObject trackJson(const ui::PlannedTrack& track) {
    QJsonArray segments;
    for (const auto& segment : track.sourceSegments)
        segments.append(QJsonObject{{QStringLiteral("inputPath"), segment.inputPath},
                                    {QStringLiteral("start"), segment.start},
                                    {QStringLiteral("end"), segment.end}});
    return QJsonObject{{QStringLiteral("trackNumber"), track.trackNumber},
                       {QStringLiteral("title"), track.title},
                       {QStringLiteral("sourceSegments"), segments}};
}

} // namespace

QString formatClock(double seconds) {
    const double tenths = std::round(std::max(0.0, seconds) * 10.0);
    const qint64 whole = qint64(tenths) / 10;
    const int fraction = int(qint64(tenths) % 10);
    const qint64 hours = whole / 3600;
    const int minutes = int(whole / 60 % 60);
    const int secs = int(whole % 60);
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
    const qsizetype pauses = file.silenceIntervals.size();
    QString line = QStringLiteral("%1: %2, %3 %4, mean volume %5, max volume %6")
                       .arg(ui::fileNameOf(file.path), duration)
                       .arg(pauses)
                       .arg(pauses == 1 ? QStringLiteral("pause") : QStringLiteral("pauses"),
                            decibels(file.meanVolume), decibels(file.maxVolume));
    if (!file.analysisFailureKinds.isEmpty()) {
        QStringList kinds(file.analysisFailureKinds.cbegin(), file.analysisFailureKinds.cend());
        kinds.sort();
        line += QStringLiteral(" (analysis failed: %1)").arg(kinds.join(QStringLiteral(", ")));
    }
    return line;
}

QString planTable(const QList<ui::PlannedTrack>& tracks) {
    QStringList titles{QStringLiteral("Title")};
    QStringList starts{QStringLiteral("Start")};
    QStringList lengths{QStringLiteral("Length")};
    QStringList sources{QStringLiteral("Source")};
    QStringList numbers{QStringLiteral("#")};
    double position = 0;
    for (const auto& track : tracks) {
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
    QString table;
    for (qsizetype row = 0; row < numbers.size(); ++row)
        table += QStringLiteral("%1  %2  %3  %4  %5\n")
                     .arg(numbers[row], numberWidth)
                     .arg(titles[row], -titleWidth)
                     .arg(starts[row], startWidth)
                     .arg(lengths[row], lengthWidth)
                     .arg(sources[row]);
    return table;
}

QJsonObject reportJson(const QList<ui::AudioFileEntry>& files,
                       const std::optional<double>& totalDurationSeconds,
                       const QList<ui::PlannedTrack>& tracks,
                       const std::optional<ExportOutcome>& exported) {
    QJsonArray fileArray;
    for (const auto& file : files)
        fileArray.append(fileJson(file));
    QJsonArray trackArray;
    for (const auto& track : tracks)
        trackArray.append(trackJson(track));
    QJsonObject document{{QStringLiteral("files"), fileArray},
                         {QStringLiteral("totalDurationSeconds"), orNull(totalDurationSeconds)},
                         {QStringLiteral("tracks"), trackArray}};
    if (exported)
        document.insert(
            QStringLiteral("export"),
            QJsonObject{{QStringLiteral("folder"), exported->folder},
                        {QStringLiteral("format"), exported->format},
                        {QStringLiteral("encodingPreset"), exported->encodingPreset},
                        {QStringLiteral("files"), QJsonArray::fromStringList(exported->files)}});
    return document;
}

} // namespace tessaly::cli
