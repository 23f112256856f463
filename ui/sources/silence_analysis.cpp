#include "ui/sources/silence_analysis.h"

#include "core/failure.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/audio_formats.h"
#include "ui/sources/mp3_frame_scan.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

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

std::optional<Mp3EncodingInfo> encodingOf(const QString& path) {
    const auto scan = scanMp3File(path);
    if (!scan)
        return std::nullopt;
    return scan->encoding();
}

} // namespace

QCoro::Task<SilenceDetectionResult> analyzeSilence(FfmpegRunner& runner, QString path,
                                                   DetectionConfig config, ExecutionOptions options,
                                                   std::optional<Mp3EncodingInfo> knownEncoding) {
    std::optional<QFuture<std::optional<Mp3EncodingInfo>>> detecting;
    if (!knownEncoding && audioFormatOfPath(path) == QStringLiteral("mp3"))
        detecting = QtConcurrent::run(encodingOf, path);

    SilenceDetectionResult result;
    auto full = runPass(runner, silenceFullPassArguments(path, config), options);
    const QString fullText = co_await full;
    result.intervals = parseSilenceLines(fullText);

    auto leading = runPass(runner, silenceLeadingPassArguments(path, config), options);
    const QString leadingText = co_await leading;
    result.leadingSilenceDurationSeconds = evaluateLeadingSilence(leadingText);

    auto trailing = runPass(runner, silenceTrailingPassArguments(path, config), options);
    const QString trailingText = co_await trailing;
    result.trailingSilenceDurationSeconds = evaluateTrailingSilence(trailingText);

    result.mp3Encoding = knownEncoding;
    if (detecting) {
        QFuture<std::optional<Mp3EncodingInfo>> future = *detecting;
        result.mp3Encoding = co_await future;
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
    update(entry.id, [result](AudioFileEntry current) {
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
