/*
 * Writes one export track. exportOneTrack normalises the segments and has FFmpeg write to the
 * hidden working path of a PendingTrackFile, choosing a single- or multi-segment run. It then
 * writes the metadata plan through the command bridge and gives the file its final name.
 * Cancellation is checked after each awaited step, and JobCancelledError is always rethrown
 * unchanged. The helpers pass the job's ExecutionOptions and cancel signal into every FFmpeg run
 * and stream probe. readSourceMetadata turns any read failure into a logged warning and an empty
 * descriptor.
 */
#include "ui/export/export_track.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "core/log.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/export/export_arguments.h"
#include "ui/export/formats/encoder_arguments.h"
#include "ui/export/formats/export_formats.h"
#include "ui/export/keep_source_copy.h"
#include "ui/export/pending_track_file.h"
#include "ui/i18n/message_catalogue.h"

namespace tessaly::ui {

namespace {

void throwIfCancelled(const JobContext& context) {
    if (context.signal)
        context.signal->throwIfCancelled();
}

// The job's own execution signal wins; the context's signal only fills in when none is set, so
// every run started with these options can still be cancelled.
ExecutionOptions executionOf(const JobContext& context) {
    ExecutionOptions options = context.execution;
    if (!options.signal)
        options.signal = context.signal;
    return options;
}

// The Same-as-source stream probes run inside the job: their FFmpeg lines go
// to the job's log and cancelling the export stops them.
SourceStreamProbe jobProbe(const ExportServices& services, const JobContext& context) {
    // Without a probe service the probe is an empty std::function. Calling it throws
    // std::bad_function_call, which probeInputs catches, so every input counts as a failed probe.
    if (!services.probeStream)
        return {};
    return [probe = services.probeStream, options = executionOf(context)](QString path) {
        return probe(std::move(path), options);
    };
}

QCoro::Task<QStringList> encoderArgumentsFor(const TrackJob& job, const ExportServices& services,
                                             const JobContext& context) {
    // Collects the distinct input paths in first-seen order, so two segments cut from one file
    // give one probe.
    QStringList inputs;
    for (const auto& segment : job.segments)
        if (!inputs.contains(segment.inputPath))
            inputs.append(segment.inputPath);
    const SourceStreamProbe probe = jobProbe(services, context);
    const std::function<void()> check = [signal = context.signal] {
        if (signal)
            signal->throwIfCancelled();
    };
    QCoro::Task<QStringList> resolving =
        resolveEncoderArguments(job.formatId, job.presetId, inputs, job.mp3Encoding, probe, check);
    co_return co_await resolving;
}

// Single stretch: under "Same as source" a stream copy is tried first.
QCoro::Task<bool> writeSingleSegment(TrackJob job, ExportServices services, JobContext context) {
    const SourceSegment& segment = job.segments.first();
    const ExecutionOptions options = executionOf(context);
    // This is the reason reported for the copy when no copy was tried, because the preset is not
    // "keep_source".
    QString copyError = translate(QStringLiteral("ffmpeg.copySkippedDifferentFormat"));
    if (job.presetId == keepSourcePresetId) {
        auto resolvingCopy = keepSourceCopyArguments(segment, job.formatId, job.metadataArgs,
                                                     job.outputPath, jobProbe(services, context));
        const QStringList copyArgs = co_await resolvingCopy;
        std::optional<QString> failure;
        try {
            auto copying = services.runner->runExpectingSuccess(copyArgs, options);
            co_await copying;
            // A successful stream copy means nothing was encoded, so the task answers false.
            co_return false;
        } catch (const JobCancelledError&) {
            throw;
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        // A failed copy may have been caused by cancelling. Checking first keeps a cancelled job
        // from starting the fallback encode.
        throwIfCancelled(context);
        copyError = *failure;
    }
    auto resolvingArgs = encoderArgumentsFor(job, services, context);
    const QStringList encoderArgs = co_await resolvingArgs;
    const QStringList args =
        singleSegmentArguments(segment, encoderArgs, job.metadataArgs, job.outputPath);
    auto encoding = services.runner->run(args, options);
    const ProcessResult result = co_await encoding;
    // On a nonzero exit, the error names the track number, the copy's failure text and the
    // encoder's exit message.
    if (result.code != 0) {
        const QVariantMap values{
            {QStringLiteral("trackNumber"), job.trackNumber},
            {QStringLiteral("copyError"), copyError},
            {QStringLiteral("reencodeError"), FfmpegRunner::exitMessage(result)}};
        throw Failure(translate(QStringLiteral("ffmpeg.failedCreateTrack"), values));
    }
    co_return true;
}

QCoro::Task<bool> writeMultiSegment(TrackJob job, ExportServices services, JobContext context) {
    auto resolvingArgs = encoderArgumentsFor(job, services, context);
    const QStringList encoderArgs = co_await resolvingArgs;
    const QStringList args =
        multiSegmentArguments(job.segments, encoderArgs, job.metadataArgs, job.outputPath);
    const ExecutionOptions options = executionOf(context);
    auto encoding = services.runner->runExpectingSuccess(args, options);
    co_await encoding;
    co_return true;
}

} // namespace

// The track is written under a hidden name and renamed once whole (see
// PendingTrackFile); a file system failure is reported with the system's
// text and the track's path rather than FFmpeg's whole output.
QCoro::Task<bool> exportOneTrack(TrackJob job, ExportServices services, JobContext context) {
    // Segments are normalised before anything else, so a track with no usable segment fails before
    // any working file is named.
    job.segments = normalizeSegments(job.segments);
    if (job.segments.isEmpty())
        throw Failure(translate(QStringLiteral("ffmpeg.atLeastOneValidSourceSegment")));
    const QString finalPath = job.outputPath;
    PendingTrackFile pending(finalPath);
    // Encoding and tagging both write to the working path; finalPath is used only for the commit
    // and in error messages.
    job.outputPath = pending.path();
    bool encoded = true;
    try {
        QCoro::Task<bool> writing = job.segments.size() == 1
                                        ? writeSingleSegment(job, services, context)
                                        : writeMultiSegment(job, services, context);
        encoded = co_await writing;
    } catch (const JobCancelledError&) {
        throw;
    } catch (const Failure& failure) {
        // Only failures whose message holds a file system problem are rewritten to name the final
        // path with the system text. Every other Failure is rethrown as it is.
        const QString problem = fileSystemProblemIn(failure.message());
        if (problem.isEmpty())
            throw;
        throw Failure(fileWriteFailure(finalPath, problem));
    }
    throwIfCancelled(context);
    auto tagging =
        writeTrackMetadata(services.bridge, job.outputPath, job.formatId, job.plan, finalPath);
    co_await tagging;
    throwIfCancelled(context);
    // The final name is taken only after encoding, tagging and the last cancellation check have
    // all succeeded.
    pending.commit();
    co_return encoded;
}

QCoro::Task<AudioMetadataDescriptor> readMetadataByBridge(const CommandBridge* bridge,
                                                          QString path) {
    const QString command = QStringLiteral("read_audio_metadata");
    const QJsonObject args{{QStringLiteral("path"), path}};
    QCoro::Task<QJsonValue> invoking = bridge->invoke(command, args);
    const QJsonValue reply = co_await invoking;
    co_return AudioMetadataDescriptor::fromJson(reply.toObject());
}

QCoro::Task<AudioMetadataDescriptor> readSourceMetadata(MetadataReadCache::Reader read,
                                                        QString path) {
    std::optional<QString> error;
    AudioMetadataDescriptor descriptor;
    try {
        // Failures are caught whether the reader throws when called or when awaited.
        QCoro::Task<AudioMetadataDescriptor> reading = read(path);
        descriptor = co_await reading;
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    if (error) {
        const QVariantMap values{{QStringLiteral("path"), path}};
        reportFailure(LogLevel::Warn, QStringLiteral("exportFlow.metadataReadError"), *error,
                      values);
        // A source that cannot be read is logged as a warning, and the export continues with an
        // empty descriptor.
        co_return AudioMetadataDescriptor{};
    }
    co_return descriptor;
}

QCoro::Task<void> writeTrackMetadata(const CommandBridge* bridge, QString path, QString formatId,
                                     QJsonObject plan, QString finalPath) {
    const QString command = QStringLiteral("write_audio_metadata");
    const QJsonObject args{{QStringLiteral("destinationPath"), path},
                           {QStringLiteral("destinationFormat"), formatId},
                           {QStringLiteral("plan"), plan}};
    std::optional<QString> tagError;
    try {
        auto writingTags = bridge->invoke(command, args);
        co_await writingTags;
    } catch (const std::exception& error) {
        tagError = failureText(error);
    }
    // A tagging failure is reported under the final path rather than the hidden working name.
    if (tagError)
        throw Failure(fileWriteFailure(finalPath, *tagError));
}

} // namespace tessaly::ui
