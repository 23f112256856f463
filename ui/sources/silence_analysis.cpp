/*
 * Runs FFmpeg's silence detection, and optionally volume measurement, on an audio file and stores
 * the results in its entry. When the duration is known, analyzeSilence splits the file into pieces
 * that run side by side, each planned by planOfPiece and run by runAnalysisPass. If any piece
 * decoded short, it replaces them all with one whole-file run, then joins the intervals and takes
 * the leading and trailing silence. It also collects the MP3 encoding from a frame scan started
 * alongside. runSilenceStep and runVolumeStep wrap the analyses as steps: they check cancellation
 * before and after, report exceptions as failures and write results through the entry updater.
 */
#include "ui/sources/silence_analysis.h"

#include "core/failure.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/analysis_pass.h"
#include "ui/sources/audio_formats.h"
#include "ui/sources/mp3_scan_task.h"
#include "ui/sources/truncated_source.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tessaly::ui {

namespace {

// Runs one FFmpeg invocation and returns its stdout and stderr as one text. Empty output counts as
// a failure, because nothing could be parsed from it.
QCoro::Task<QString> runPass(FfmpegRunner& runner, QStringList args, ExecutionOptions options) {
    auto running = runner.runExpectingSuccess(args, options);
    const ProcessResult result = co_await running;
    const QString text = result.combinedText();
    if (text.trimmed().isEmpty())
        throw Failure(translate(QStringLiteral("ffmpeg.noOutputSilencedetect")));
    co_return text;
}

// First tries the trailing pass with arguments placed from the claimed end. If that fails and the
// full analysis knows where decoding really stopped (decodedEnd), it runs once more from that end.
// Cancellation always propagates.
QCoro::Task<QString> runTrailingPass(FfmpegRunner& runner, QString path, DetectionConfig config,
                                     ExecutionOptions options, std::optional<double> decodedEnd) {
    std::optional<QString> text;
    bool retry = false;
    try {
        auto trailing = runPass(runner, silenceTrailingPassArguments(path, config), options);
        text = co_await trailing;
        // Evaluated only to prove the text usable: a Failure thrown here also leads to the retry.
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
    // The retry sits outside the handler because a coroutine may not co_await inside a catch
    // block.
    if (retry) {
        auto trailing =
            runPass(runner, silenceTrailingPassArguments(path, config, *decodedEnd), options);
        text = co_await trailing;
    }
    // Every path that reaches here set text: either the first run succeeded, or the retry assigned
    // it.
    co_return *text;
}

} // namespace

namespace {

// A piece that decoded clearly less than it should have: the file holds less
// than its duration promises, and only a whole-file run can be trusted.
constexpr double kPieceShortfallSeconds = 0.05;

QCoro::Task<AnalysisPassOutput> runAnalysisPass(FfmpegRunner& runner, AnalysisPassPlan plan,
                                                ExecutionOptions options) {
    // The job log gets whole lines, so that an edge window's line can be
    // told and left out (FFmpeg writes a line's prefix and its message
    // apart, and they may come in different pieces).
    const TextHandler log = options.onStderr;
    // Shared so that the stderr handler copied into options and this coroutine see the same
    // leftover text.
    auto partial = std::make_shared<QString>();
    if (log) {
        options.onStderr = [log, partial](const QString& piece) {
            *partial += piece;
            // Example: the pieces "[silence] a" and then "\n[sil" log "[silence] a\n" and keep
            // "[sil" until a later piece ends the line.
            const qsizetype end =
                std::max(partial->lastIndexOf(u'\n'), partial->lastIndexOf(u'\r'));
            if (end < 0)
                return;
            log(withoutEdgeWindowLines(partial->left(end + 1)));
            partial->remove(0, end + 1);
        };
    }
    auto running = runPass(runner, analysisPassArguments(plan), options);
    const QString text = co_await running;
    // Flushes a last line that ended without a newline once the process has finished.
    if (log && !partial->isEmpty())
        log(withoutEdgeWindowLines(*partial));
    // A long file's output is parsed on the pool, away from the window's
    // thread; a failure comes back as its text.
    QFuture<std::pair<std::optional<AnalysisPassOutput>, QString>> parsing =
        QtConcurrent::run([text, plan]() -> std::pair<std::optional<AnalysisPassOutput>, QString> {
            try {
                return {parseAnalysisPass(text, plan), QString()};
            } catch (const std::exception& error) {
                return {std::nullopt, failureText(error)};
            }
        });
    auto parsed = co_await parsing;
    // A parse failure's text comes back from the pool and is rethrown here as a Failure.
    if (!parsed.first)
        throw Failure(parsed.second);
    co_return std::move(*parsed.first);
}

AnalysisPassPlan planOfPiece(const QString& path, const DetectionConfig& config,
                             const SilenceAnalysisShape& shape, const AnalysisPiece& piece,
                             bool first, bool last) {
    AnalysisPassPlan plan;
    plan.path = path;
    plan.config = config;
    plan.from = piece.decodeFrom;
    plan.length = piece.decodeLength;
    plan.volume = shape.volume;
    plan.mergeFrames = shape.mp3;
    // A lone piece measures volume over everything it decodes. Otherwise volume starts at the
    // piece's own start and, except for the last piece, stops at its end, so decoding overlap is
    // not measured twice. Example: a piece from 60 to 120 decoded from 55 gives volumeFrom 5 and
    // volumeTo 65.
    if (!(first && last)) {
        plan.volumeFrom = piece.start - piece.decodeFrom;
        if (!last)
            plan.volumeTo = piece.end - piece.decodeFrom;
    }
    plan.leading = first;
    if (last && shape.durationSeconds) {
        // A little more than the window, so that a duration a little long
        // (an encoder's padding the decoder drops) still leaves the whole
        // window inside the branch; one further off takes a run of its own.
        // No more than that: every gap between two loud samples in the
        // branch is a line FFmpeg prints and Tessaly reads.
        constexpr double kTrailingMarginSeconds = 0.25;
        const double from =
            *shape.durationSeconds - edgeWindowSeconds(config) - kTrailingMarginSeconds;
        // Made relative to where this piece starts decoding, and clamped at zero. Example: with a
        // 360 s duration, a 5 s window and decodeFrom 240, from is 354.75 and trailingFrom is
        // 114.75.
        plan.trailingFrom = std::max(0.0, from - piece.decodeFrom);
    }
    return plan;
}

// Runs the pieces side by side; waits for all of them before reporting the
// first failure, so that none outlives the analysis.
QCoro::Task<QList<AnalysisPassOutput>>
runPieces(FfmpegRunner& runner, QList<AnalysisPassPlan> plans, ExecutionOptions options) {
    std::vector<QCoro::Task<AnalysisPassOutput>> running;
    for (const AnalysisPassPlan& plan : plans)
        running.push_back(runAnalysisPass(runner, plan, options));
    QList<AnalysisPassOutput> outputs;
    std::exception_ptr failure;
    // Every task is awaited even after one throws, and only the first exception is kept and
    // rethrown.
    for (auto& task : running) {
        try {
            AnalysisPassOutput output = co_await std::move(task);
            outputs << std::move(output);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return outputs;
}

bool piecesDecodedWhole(const QList<AnalysisPiece>& pieces,
                        const QList<AnalysisPassOutput>& outputs) {
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const auto& end = outputs[i].processedEnd;
        // A piece counts as short when it reports no end, an end that is not positive, or an end
        // more than 0.05 s before its planned decode length. A piece without a planned length is
        // checked only for a positive end.
        if (!end || !(end->seconds > 0))
            return false;
        if (pieces[i].decodeLength &&
            end->seconds < *pieces[i].decodeLength - kPieceShortfallSeconds)
            return false;
    }
    return true;
}

void takeVolume(SilenceDetectionResult& result, const QList<AnalysisPassOutput>& outputs) {
    QList<VolumeStats> volumes;
    QList<qint64> samples;
    for (const AnalysisPassOutput& output : outputs) {
        // Volume is all or nothing: one piece without a measurement leaves result.volume unset and
        // records that piece's error text.
        if (!output.volume) {
            result.volumeError = output.volumeError.value_or(QString());
            return;
        }
        volumes << *output.volume;
        samples << output.volumeSamples;
    }
    // A single piece's stats are used as they are. Several are merged by combinePieceVolumes
    // together with each piece's sample count.
    result.volume = volumes.size() == 1 ? volumes.first() : combinePieceVolumes(volumes, samples);
}

} // namespace

QCoro::Task<SilenceDetectionResult> analyzeSilence(FfmpegRunner& runner, QString path,
                                                   DetectionConfig config, ExecutionOptions options,
                                                   std::optional<Mp3EncodingInfo> knownEncoding,
                                                   SilenceAnalysisShape shape) {
    std::optional<QCoro::Task<Mp3ScanOutcome>> detecting;
    // The frame scan starts before the FFmpeg passes and runs on its own pool alongside them. It
    // is awaited only at the end, and runs only when no encoding is known and the path's format is
    // mp3.
    if (!knownEncoding && audioFormatOfPath(path) == QStringLiteral("mp3"))
        detecting.emplace(scanMp3InBackground(path, options.signal));

    // Without a known duration there is nothing to split, so one default piece covers the whole
    // file.
    QList<AnalysisPiece> pieces =
        shape.durationSeconds
            ? planAnalysisPieces(*shape.durationSeconds, shape.pieces, config, shape.shortestPiece)
            : QList<AnalysisPiece>{AnalysisPiece{}};
    QList<AnalysisPassPlan> plans;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        plans << planOfPiece(path, config, shape, pieces[i], i == 0, i == pieces.size() - 1);
    auto running = runPieces(runner, plans, options);
    QList<AnalysisPassOutput> outputs = co_await running;
    // A short piece means the file holds less than its duration promises. All piece outputs are
    // then thrown away and one whole-file pass replaces them.
    if (pieces.size() > 1 && !piecesDecodedWhole(pieces, outputs)) {
        pieces = {AnalysisPiece{}};
        plans = {planOfPiece(path, config, shape, pieces.first(), true, true)};
        auto whole = runPieces(runner, plans, options);
        outputs = co_await whole;
    }

    SilenceDetectionResult result;
    QList<PieceIntervals> reports;
    for (const AnalysisPassOutput& output : outputs)
        reports << PieceIntervals{output.intervals,
                                  output.processedEnd ? output.processedEnd->seconds : 0};
    // One piece's intervals are taken as they are. Several are joined by joinPieceIntervals, using
    // each piece's reported end (zero when it reported none).
    result.intervals =
        pieces.size() == 1 ? outputs.first().intervals : joinPieceIntervals(pieces, reports);
    const AnalysisPassOutput& last = outputs.last();
    // The decoded end is in file time: the last piece's decode start plus how far that piece got.
    if (last.processedEnd && last.processedEnd->seconds > 0)
        result.decodedSeconds = pieces.last().decodeFrom + last.processedEnd->seconds;
    result.leadingSilenceDurationSeconds = leadingSilenceOfPass(outputs.first(), config);

    // The outer optional says whether the trailing silence is settled yet. The inner one is the
    // result itself, which may be none.
    std::optional<std::optional<double>> trailing;
    if (plans.last().trailingFrom)
        trailing = trailingSilenceOfPass(last, config, *plans.last().trailingFrom);
    // The last plan had no trailing window (the duration is unknown), or its output could not
    // answer, so a separate trailing pass runs.
    if (!trailing) {
        auto separate = runTrailingPass(runner, path, config, options, result.decodedSeconds);
        const QString trailingText = co_await separate;
        trailing = evaluateTrailingSilence(trailingText);
    }
    result.trailingSilenceDurationSeconds = *trailing;
    if (shape.volume)
        takeVolume(result, outputs);

    result.mp3Encoding = knownEncoding;
    if (detecting) {
        const Mp3ScanOutcome scanned = co_await std::move(*detecting);
        // A cancelled, failed or empty scan leaves the encoding as it was.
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
                                        ExecutionOptions options, CancellationTest isCancelled,
                                        SilenceStepExtras extras) {
    // A job cancelled before the step begins starts no FFmpeg run.
    if (isCancelled())
        co_return StepOutcome::Cancelled;
    std::optional<SilenceDetectionResult> result;
    std::optional<QString> failure;
    try {
        SilenceAnalysisShape shape;
        shape.durationSeconds = entry.duration;
        shape.pieces = extras.pieces;
        shape.volume = extras.volume;
        // Only entries whose probed codec is mp3 get frame merging in their pass plans.
        shape.mp3 = entry.codecName == QStringLiteral("mp3");
        auto analysing =
            analyzeSilence(runner, entry.path, config, options, entry.mp3Encoding, shape);
        result = co_await analysing;
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The volume does not depend on the detection settings: it is kept even
    // when a settings change made the pauses stale meanwhile.
    if (extras.volume && result && !(extras.volumeUnwanted && extras.volumeUnwanted())) {
        if (result->volume) {
            update(entry.id, [stats = *result->volume](AudioFileEntry current) {
                current.meanVolume = stats.mean;
                current.maxVolume = stats.max;
                return current;
            });
        } else {
            reportFailure(LogLevel::Error, QStringLiteral("analysis.errorVolumedetect"),
                          result->volumeError.value_or(QString()));
        }
        if (extras.volumeDone)
            *extras.volumeDone = true;
    }
    // Checked again after the work: a cancellation during the analysis discards the pauses,
    // although the volume above may already be stored.
    if (isCancelled())
        co_return StepOutcome::Cancelled;
    if (failure) {
        reportFailure(LogLevel::Error, QStringLiteral("analysis.errorSilencedetect"), *failure);
        co_return StepOutcome::Failed;
    }
    std::optional<double> decoded;
    // When decoding ended short of the entry's claimed duration, as judged by decodesShortOfClaim,
    // the decoded length replaces that duration and a truncation warning is logged.
    if (result->decodedSeconds && entry.duration &&
        decodesShortOfClaim(*result->decodedSeconds, *entry.duration)) {
        decoded = result->decodedSeconds;
        warnTruncatedSource(entry.path, *decoded, *entry.duration);
    }
    // The updater captures the whole result by value, so it does not depend on this coroutine's
    // frame.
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
    // A cancellation during the measurement drops the stats, and also any failure, without
    // reporting it.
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
