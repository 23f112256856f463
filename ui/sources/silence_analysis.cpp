#include "ui/sources/silence_analysis.h"

#include "core/failure.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/audio_formats.h"
#include "ui/sources/mp3_scan_task.h"
#include "ui/sources/truncated_source.h"

namespace tessaly::ui {

namespace {

QCoro::Task<QString> runPass(FfmpegRunner& runner, QStringList args, ExecutionOptions options) {
    auto running = runner.runExpectingSuccess(args, options);
    const ProcessResult result = co_await running;
    const QString text = result.combinedText();
    if (text.trimmed().isEmpty())
        throw Failure(translate(QStringLiteral("ffmpeg.noOutputSilencedetect")));
    co_return text;
}

QCoro::Task<QString> runTrailingPass(FfmpegRunner& runner, QString path, DetectionConfig config,
                                     ExecutionOptions options, std::optional<double> decodedEnd) {
    std::optional<QString> text;
    bool retry = false;
    try {
        auto trailing = runPass(runner, silenceTrailingPassArguments(path, config), options);
        text = co_await trailing;
        evaluateTrailingSilence(*text);
    } catch (const JobCancelledError&) {
        throw;
    } catch (const Failure&) {
        // Seeking from the end lands past the audio when the header claims
        // more than the file holds; the full pass knows where it ends.
        if (!decodedEnd)
            throw;
        retry = true;
    }
    if (retry) {
        auto trailing =
            runPass(runner, silenceTrailingPassArguments(path, config, *decodedEnd), options);
        text = co_await trailing;
    }
    co_return *text;
}

} // namespace

QCoro::Task<SilenceDetectionResult> analyzeSilence(FfmpegRunner& runner, QString path,
                                                   DetectionConfig config, ExecutionOptions options,
                                                   std::optional<Mp3EncodingInfo> knownEncoding) {
    std::optional<QCoro::Task<Mp3ScanOutcome>> detecting;
    if (!knownEncoding && audioFormatOfPath(path) == QStringLiteral("mp3"))
        detecting.emplace(scanMp3InBackground(path, options.signal));

    SilenceDetectionResult result;
    auto full = runPass(runner, silenceFullPassArguments(path, config), options);
    const QString fullText = co_await full;
    result.intervals = parseSilenceLines(fullText);
    result.decodedSeconds = lastProgressSeconds(fullText);

    auto leading = runPass(runner, silenceLeadingPassArguments(path, config), options);
    const QString leadingText = co_await leading;
    result.leadingSilenceDurationSeconds = evaluateLeadingSilence(leadingText);

    auto trailing = runTrailingPass(runner, path, config, options, result.decodedSeconds);
    const QString trailingText = co_await trailing;
    result.trailingSilenceDurationSeconds = evaluateTrailingSilence(trailingText);

    result.mp3Encoding = knownEncoding;
    if (detecting) {
        const Mp3ScanOutcome scanned = co_await std::move(*detecting);
        if (scanned.scan)
            result.mp3Encoding = scanned.scan->encoding();
    }
    co_return result;
}

QCoro::Task<VolumeStats> analyzeVolume(FfmpegRunner& runner, QString path,
                                       ExecutionOptions options) {
    const QStringList args = volumePassArguments(path);
    auto running = runner.runExpectingSuccess(args, options);
    const ProcessResult result = co_await running;
    const QString text = result.combinedText();
    if (text.trimmed().isEmpty())
        throw Failure(translate(QStringLiteral("ffmpeg.noOutputVolumedetect")));
    co_return parseVolumeOutput(text);
}

QCoro::Task<StepOutcome> runSilenceStep(FfmpegRunner& runner, AudioFileEntry entry,
                                        DetectionConfig config, EntryUpdater update,
                                        ExecutionOptions options, CancellationTest isCancelled) {
    if (isCancelled())
        co_return StepOutcome::Cancelled;
    std::optional<SilenceDetectionResult> result;
    std::optional<QString> failure;
    try {
        auto analysing = analyzeSilence(runner, entry.path, config, options, entry.mp3Encoding);
        result = co_await analysing;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (isCancelled())
        co_return StepOutcome::Cancelled;
    if (failure) {
        reportFailure(LogLevel::Error, QStringLiteral("analysis.errorSilencedetect"), *failure);
        co_return StepOutcome::Failed;
    }
    std::optional<double> decoded;
    if (result->decodedSeconds && entry.duration &&
        decodesShortOfClaim(*result->decodedSeconds, *entry.duration)) {
        decoded = result->decodedSeconds;
        warnTruncatedSource(entry.path, *decoded, *entry.duration);
    }
    update(entry.id, [result, decoded](AudioFileEntry current) {
        if (decoded)
            current.duration = decoded;
        current.silenceIntervals = result->intervals;
        current.leadingSilenceDurationSeconds = result->leadingSilenceDurationSeconds;
        current.trailingSilenceDurationSeconds = result->trailingSilenceDurationSeconds;
        current.mp3Encoding = result->mp3Encoding;
        return current;
    });
    co_return StepOutcome::Succeeded;
}

QCoro::Task<void> runVolumeStep(FfmpegRunner& runner, AudioFileEntry entry, EntryUpdater update,
                                ExecutionOptions options, CancellationTest isCancelled) {
    if (isCancelled())
        co_return;
    std::optional<VolumeStats> stats;
    std::optional<QString> failure;
    try {
        auto analysing = analyzeVolume(runner, entry.path, options);
        stats = co_await analysing;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (isCancelled())
        co_return;
    if (failure) {
        reportFailure(LogLevel::Error, QStringLiteral("analysis.errorVolumedetect"), *failure);
        co_return;
    }
    update(entry.id, [stats](AudioFileEntry current) {
        current.meanVolume = stats->mean;
        current.maxVolume = stats->max;
        return current;
    });
}

} // namespace tessaly::ui
