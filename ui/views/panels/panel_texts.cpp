/*
 * Builds the display texts for audio file rows and track rows: durations, clock times, subtitles
 * joined with " • ", and tooltips. Catalogue texts are filled through translate with named
 * placeholders. Any part that is unknown comes back empty and is dropped before joining, so
 * missing data leaves no stray separators.
 */
#include "ui/views/panels/panel_texts.h"

#include "ui/i18n/message_catalogue.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace tessaly::ui {

QString formatDurationText(std::optional<double> seconds) {
    // With no value or NaN the result is empty. Negatives clamp to zero, so -5 gives "0s".
    // +infinity stays infinite after clamping and returns empty, while -infinity clamps to 0 and
    // gives "0s".
    if (!seconds || std::isnan(*seconds))
        return {};
    const double clamped = std::max(0.0, *seconds);
    if (std::isinf(clamped))
        return {};
    // The fraction is dropped, so 59.9 gives "59s". Parts that are zero are skipped, so 3605 gives
    // hours 1, minutes 0, seconds 5, and the text "1h 5s".
    const auto whole = static_cast<qint64>(std::floor(clamped));
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secs = whole % 60;
    // Anything under one second, such as 0.4, gives "0s" rather than an empty join.
    if (whole == 0)
        return QStringLiteral("0s");
    QStringList parts;
    if (hours > 0)
        parts << QString::number(hours) + u'h';
    if (minutes > 0)
        parts << QString::number(minutes) + u'm';
    if (secs > 0)
        parts << QString::number(secs) + u's';
    return parts.join(u' ');
}

namespace {

QString volumeText(const QString& key, std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return {};
    // The value is formatted to one decimal by formatNumber, followed by " dB", and put into the
    // catalogue text under "value".
    return translate(key,
                     {{QStringLiteral("value"), formatNumber(*value, 1) + QStringLiteral(" dB")}});
}

QString silenceText(const AudioFileEntry& entry, bool silencePending) {
    // Nothing is shown while silence detection is pending or has failed, so neither "no silences"
    // nor a count appears before there is a result.
    if (silencePending || entry.analysisFailureKinds.contains(QStringLiteral("silence")))
        return {};
    if (entry.silenceIntervals.isEmpty())
        return translate(QStringLiteral("audio.noSilencesDetected"));
    return translate(QStringLiteral("audio.silenceCount"),
                     {{QStringLiteral("count"), int(entry.silenceIntervals.size())}});
}

} // namespace

AudioRowTexts audioRowTexts(const AudioFileEntry& entry, bool silencePending) {
    AudioRowTexts texts;
    texts.label = fileNameOf(entry.path);
    // Any failure kind marks the row failed and replaces the whole subtitle with one message. The
    // tooltip is still built from the stream details below.
    texts.failed = !entry.analysisFailureKinds.isEmpty();
    if (texts.failed) {
        texts.subtitle = translate(QStringLiteral("audio.analysisFailed"));
    } else {
        const QString chapters =
            entry.chapters.isEmpty()
                ? QString()
                : translate(QStringLiteral("chapters.count"),
                            {{QStringLiteral("count"), int(entry.chapters.size())}});
        QStringList parts{formatDurationText(entry.duration), chapters,
                          silenceText(entry, silencePending),
                          volumeText(QStringLiteral("audio.mean"), entry.meanVolume),
                          volumeText(QStringLiteral("audio.max"), entry.maxVolume)};
        // Dropping the empty parts means a file with only a duration and a mean volume gives
        // "duration • mean" with no doubled separators.
        parts.removeAll(QString());
        texts.subtitle = parts.join(QStringLiteral(" • "));
    }
    QStringList details;
    if (entry.codecName && !entry.codecName->isEmpty())
        details << *entry.codecName;
    // For example, a sample rate of 44100 gives "44100 Hz" and a bit depth of 16 gives "16-bit".
    // The details are joined with ", " into the catalogue tooltip.
    if (entry.sampleRateHz)
        details << QString::number(*entry.sampleRateHz) + QStringLiteral(" Hz");
    if (entry.bitDepth)
        details << QString::number(*entry.bitDepth) + QStringLiteral("-bit");
    if (entry.channelLayoutLabel && !entry.channelLayoutLabel->isEmpty())
        details << *entry.channelLayoutLabel;
    if (!details.isEmpty())
        texts.tooltip =
            translate(QStringLiteral("audio.streamTooltip"),
                      {{QStringLiteral("details"), details.join(QStringLiteral(", "))}});
    return texts;
}

QString totalDurationText(const QList<AudioFileEntry>& files) {
    double total = 0;
    for (const auto& file : files) {
        // A single unknown or non-finite duration makes the whole total unknown, so the result is
        // empty rather than a partial sum. Negative durations count as zero.
        if (!file.duration || !std::isfinite(*file.duration))
            return {};
        total += std::max(0.0, *file.duration);
    }
    // An empty list, or durations that sum to zero, give an empty text.
    if (total <= 0)
        return {};
    return formatDurationText(total);
}

QString wholeSecondsClockText(double seconds) {
    // Rounds to the nearest whole second, halves up: 59.5 gives 60 and "1:00". Negative values
    // give "0:00".
    const auto whole = static_cast<qint64>(std::floor(std::max(0.0, seconds) + 0.5));
    const qint64 hours = whole / 3600;
    // Minutes are padded to two digits only when hours are shown: 3723 gives "1:02:03", while 123
    // gives "2:03".
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2")
            .arg(hours > 0 ? QStringLiteral("%1").arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                           : QString::number(whole / 60))
            .arg(whole % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + u':' + minutesAndSeconds : minutesAndSeconds;
}

TrackRowTexts trackRowTexts(const PlannedTrack& track, const TrackReview& review, bool cutMoved,
                            double silenceMinDurationSeconds) {
    TrackRowTexts texts;
    QStringList stretches;
    // Each source segment becomes "file start–end", with both times in whole seconds.
    for (const SourceSegment& segment : track.sourceSegments)
        stretches << QStringLiteral("%1 %2–%3")
                         .arg(fileNameOf(segment.inputPath), wholeSecondsClockText(segment.start),
                              wholeSecondsClockText(segment.end));
    QStringList subtitle{formatDurationText(trackDurationSeconds(track))};
    // The subtitle names only the first stretch and counts the rest; for example, three segments
    // give "a.mp3 0:00–5:00 +2".
    if (!stretches.isEmpty())
        subtitle << (stretches.size() > 1
                         ? stretches.first() + QStringLiteral(" +%1").arg(stretches.size() - 1)
                         : stretches.first());
    if (cutMoved)
        subtitle << translate(QStringLiteral("trackReview.cutMoved"));
    texts.subtitle = subtitle.join(QStringLiteral(" • "));

    // The tooltip lists every stretch joined with " + ". Later entries each go on their own line.
    QStringList tooltip{
        translate(QStringLiteral("trackReview.sources"),
                  {{QStringLiteral("source"), stretches.join(QStringLiteral(" + "))}})};
    if (review.runsLong) {
        texts.leadingMark = translate(QStringLiteral("trackReview.longMark"));
        const QLocale locale;
        // The minutes past the target are shown with one decimal in the system locale, so 90
        // seconds gives "1.5". The pause duration is shown with up to three significant digits.
        tooltip << translate(
            QStringLiteral("trackReview.longHint"),
            {{QStringLiteral("minutes"),
              locale.toString(review.secondsPastTargetWithoutPause / 60.0, 'f', 1)},
             {QStringLiteral("seconds"), locale.toString(silenceMinDurationSeconds, 'g', 3)}});
    }
    if (cutMoved)
        tooltip << translate(QStringLiteral("trackReview.cutMoved"));
    texts.tooltip = tooltip.join(u'\n');
    return texts;
}

} // namespace tessaly::ui
