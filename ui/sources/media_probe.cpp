/*
 * Probes audio sources with FFmpeg and with frame counts, and fills in their entries.
 * probeArguments, runProbe and parseProbe give one FFmpeg run that both the stream parser and the
 * duration parser read. runStreamStep and runDurationStep are the two steps of a duration job:
 * each clears its fields through the updater, takes findings handed in or else probes itself, and
 * writes results back only when not cancelled. For MP3 and raw AAC, the duration step replaces
 * FFmpeg's figure with one counted from the frames, and MP3 frames also give the bitrate mode.
 */
#include "ui/sources/media_probe.h"

#include "core/failure.h"
#include "core/log.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/adts_duration.h"
#include "ui/sources/audio_formats.h"
#include "ui/sources/chapter_marks.h"
#include "ui/sources/mp3_frame_scan.h"
#include "ui/sources/mp3_scan_task.h"
#include "ui/sources/truncated_source.h"

namespace tessaly::ui {

QStringList probeArguments(const QString& path) {
    // -hide_banner keeps FFmpeg's build banner out of the text the parsers read.
    return QStringList{QStringLiteral("-hide_banner")} + FfmpegRunner::inputArguments(path);
}

namespace {

// Parses the probe's output; a parse failure of a run that exited non-zero
// reports the exit message instead.
template <typename T, typename Parse> T parseProbe(const ProcessResult& result, Parse parse) {
    try {
        return parse(result.combinedText());
    } catch (const Failure&) {
        // Only Failure is caught here; any other exception from the parser passes through
        // unchanged. A run that exited with zero rethrows the parse failure itself.
        if (result.code != 0)
            throw Failure(FfmpegRunner::exitMessage(result));
        throw;
    }
}

} // namespace

QCoro::Task<ProcessResult> runProbe(FfmpegRunner& runner, QString path, ExecutionOptions options) {
    const QStringList args = probeArguments(path);
    auto running = runner.run(args, options);
    co_return co_await running;
}

QCoro::Task<double> probeDuration(FfmpegRunner& runner, QString path, ExecutionOptions options) {
    const QStringList args = probeArguments(path);
    auto running = runner.run(args, options);
    const ProcessResult result = co_await running;
    co_return parseProbe<double>(result, parseProbeDuration);
}

QCoro::Task<StreamInfo> probeStream(FfmpegRunner& runner, QString path, ExecutionOptions options) {
    const QStringList args = probeArguments(path);
    auto running = runner.run(args, options);
    const ProcessResult result = co_await running;
    co_return parseProbe<StreamInfo>(result, parseProbeStream);
}

QCoro::Task<std::optional<double>> countedMp3Duration(QString path) {
    // Only paths whose format is mp3 are walked, and the walk runs without a cancellation signal.
    if (audioFormatOfPath(path) != QStringLiteral("mp3"))
        co_return std::nullopt;
    auto scanning = scanMp3InBackground(path, nullptr);
    const Mp3ScanOutcome outcome = co_await scanning;
    const std::optional<Mp3FrameScan>& scan = outcome.scan;
    // None when the header's frame count matches the frames found (FFmpeg's figure then stands),
    // or when the walk failed or counted no time.
    if (!scan || !scan->headerDurationUnreliable() || scan->durationSeconds() <= 0)
        co_return std::nullopt;
    co_return scan->durationSeconds();
}

namespace {

AudioFileEntry withStream(AudioFileEntry entry, const std::optional<StreamInfo>& info,
                          const QList<SourceChapter>& chapters) {
    // Every stream field is overwritten, so passing none clears what an earlier run left. The
    // chapter list is replaced whole.
    entry.codecName = info ? std::optional<QString>(info->codecName) : std::nullopt;
    entry.sampleRateHz = info ? info->sampleRateHz : std::nullopt;
    entry.channelLayoutLabel = info ? info->channelLayoutLabel : std::nullopt;
    entry.bitDepth = info ? info->bitDepth : std::nullopt;
    entry.chapters = chapters;
    return entry;
}

// FFmpeg only estimates an MP3's duration from its bitrate when the frame
// count is unknown, and believes the header of a file joined from parts or
// cut off: the frames present are the duration, so no audio is lost and
// none is planned that is not there.
double durationFromFrames(const QString& path, double probed, const Mp3FrameScan& scan) {
    // A header frame count equal to the frames found means FFmpeg's figure is kept.
    if (!scan.headerDurationUnreliable() || scan.durationSeconds() <= 0)
        return probed;
    const double counted = scan.durationSeconds();
    logging::info(QStringLiteral("Duration of %1 counted from its MP3 frames: %2 s "
                                 "(ffmpeg estimated %3 s)")
                      .arg(path)
                      .arg(counted, 0, 'f', 3)
                      .arg(probed, 0, 'f', 3));
    // Without a header count, the probed figure serves as the claim. A warning is given only when
    // the header promised more frames than were found (say 10,000 claimed, 8,000 found) and the
    // counted length falls short of the claim.
    const double claimed = scan.headerDurationSeconds().value_or(probed);
    if (scan.truncated() && decodesShortOfClaim(counted, claimed))
        warnTruncatedSource(path, counted, claimed);
    return counted;
}

} // namespace

QCoro::Task<void> runStreamStep(FfmpegRunner& runner, AudioFileEntry entry, EntryUpdater update,
                                ExecutionOptions options, CancellationTest isCancelled,
                                ProbeFindings findings) {
    const QString id = entry.id;
    // Stream fields and chapters are cleared first, so stale values do not show while the probe
    // runs.
    update(id,
           [](AudioFileEntry current) { return withStream(std::move(current), std::nullopt, {}); });
    std::optional<StreamInfo> info;
    QList<SourceChapter> chapters;
    std::optional<QString> failure;
    try {
        // One run describes the stream and lists the chapter marks; the job
        // may have run it already for the duration step too.
        std::optional<ProcessResult> result = std::move(findings.probed);
        // Frame facts describe the stream but carry no chapter list, so on that path the chapters
        // stay empty.
        if (findings.facts) {
            info = findings.facts->stream;
        } else {
            if (!result) {
                auto running = runProbe(runner, entry.path, options);
                result = co_await running;
            }
            // Chapters are parsed before the stream, so they are kept even when the stream parse
            // throws.
            chapters = parseProbeChapters(result->combinedText());
            info = parseProbe<StreamInfo>(*result, parseProbeStream);
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // A cancelled job writes nothing back, which leaves the fields cleared.
    if (isCancelled())
        co_return;
    if (failure) {
        reportFailure(LogLevel::Error, QStringLiteral("analysis.errorAudioStream"), *failure,
                      {{QStringLiteral("path"), entry.path}});
    }
    // This runs after a failure too, and then writes none into the stream fields.
    update(id, [info, chapters](AudioFileEntry current) {
        return withStream(std::move(current), info, chapters);
    });
}

QCoro::Task<StepOutcome> runDurationStep(FfmpegRunner& runner, AudioFileEntry entry,
                                         EntryUpdater update, ExecutionOptions options,
                                         CancellationTest isCancelled, ProbeFindings findings) {
    if (isCancelled())
        co_return StepOutcome::Cancelled;
    const QString id = entry.id;
    // The duration is cleared before probing, so the old value does not show while the new one is
    // found.
    update(id, [](AudioFileEntry current) {
        current.duration.reset();
        return current;
    });
    std::optional<double> duration;
    std::optional<QString> failure;
    try {
        if (findings.facts) {
            duration = findings.facts->durationSeconds;
        } else if (findings.probed) {
            duration = parseProbe<double>(*findings.probed, parseProbeDuration);
        } else {
            auto probing = probeDuration(runner, entry.path, options);
            duration = co_await probing;
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    std::optional<Mp3EncodingInfo> encoding;
    // The frame walk runs only when a duration was found; a probe failure skips it.
    if (duration && audioFormatOfPath(entry.path) == QStringLiteral("mp3")) {
        // One frame walk serves the exact duration and the bitrate mode.
        std::optional<Mp3ScanOutcome> walked = std::move(findings.scanned);
        // A walk handed in by the job is reused instead of reading the file again.
        if (!walked) {
            auto scanning = scanMp3InBackground(entry.path, options.signal);
            walked = co_await scanning;
        }
        const Mp3ScanOutcome& scanned = *walked;
        if (scanned.cancelled)
            co_return StepOutcome::Cancelled;
        // A walk error makes the step fail, though frames found by the walk still replace the
        // duration first.
        if (scanned.error)
            failure = scanned.error;
        else if (scanned.scan)
            encoding = scanned.scan->encoding();
        if (scanned.scan)
            duration = durationFromFrames(entry.path, *duration, *scanned.scan);
    }
    if (duration && audioFormatOfPath(entry.path) == QStringLiteral("aac")) {
        // FFmpeg guesses a raw AAC stream's length from its bitrate; the
        // frames tell it exactly, as the decoded audio will have it.
        auto counting = countAdtsDurationInBackground(entry.path, options.signal);
        const std::optional<double> counted = co_await counting;
        // Only a positive count replaces FFmpeg's figure; none or zero keeps the figure.
        if (counted && *counted > 0) {
            logging::info(QStringLiteral("Duration of %1 counted from its AAC frames: %2 s "
                                         "(ffmpeg estimated %3 s)")
                              .arg(entry.path)
                              .arg(*counted, 0, 'f', 3)
                              .arg(*duration, 0, 'f', 3));
            duration = counted;
        }
    }
    if (isCancelled())
        co_return StepOutcome::Cancelled;
    // A failure writes nothing, so the duration stays cleared from the start of the step.
    if (failure) {
        reportFailure(LogLevel::Error, QStringLiteral("analysis.errorDuration"), *failure,
                      {{QStringLiteral("path"), entry.path}});
        co_return StepOutcome::Failed;
    }
    update(id, [duration, encoding](AudioFileEntry current) {
        current.duration = duration;
        // Without an encoding, the entry keeps whatever mp3Encoding it already had.
        if (encoding)
            current.mp3Encoding = encoding;
        return current;
    });
    co_return StepOutcome::Succeeded;
}

} // namespace tessaly::ui
