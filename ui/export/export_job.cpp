/*
 * Runs one track export job. runExportJob validates the input and hands book formats to
 * runBookExportJob. Otherwise it starts several writer coroutines that share one ExportRun. Each
 * writer claims the next plan index, writes that track under a cancellation signal of its own, and
 * records either success or failure in the shared run. Only after every writer has ended does the
 * job drop tracks after the first failure, write a playlist of the kept tracks, and then rethrow a
 * cancellation or the recorded failure.
 */
#include "ui/export/export_job.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "core/log.h"
#include "ui/engine/cancellation.h"
#include "ui/export/export_arguments.h"
#include "ui/export/export_book.h"
#include "ui/export/export_naming.h"
#include "ui/export/export_playlist.h"
#include "ui/export/export_track.h"
#include "ui/export/formats/export_formats.h"
#include "ui/export/pending_track_file.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/metadata/metadata_plan.h"
#include "ui/metadata/metadata_read_cache.h"
#include "ui/metadata/metadata_source.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace tessaly::ui {

namespace {

// A context without a signal can never be cancelled.
void throwIfCancelled(const JobContext& context) {
    if (context.signal)
        context.signal->throwIfCancelled();
}

// Classifies an error by rethrowing it. Any type other than JobCancelledError counts as a real
// failure.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const JobCancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What the track writers of one export share. Each track being written has
// a signal of its own: cancelling the job sets them all, a failing track sets
// those of the tracks after it.
struct ExportRun {
    // Metadata is read through the bridge into a per-run cache. The album stays empty when the
    // trimmed project title is empty. MP3 encoding details are keyed by file path, and only for
    // files that have them.
    ExportRun(ExportJobInput in, JobContext job, ExportServices tools,
              ExportProgressHandler progress)
        : input(std::move(in)), context(std::move(job)), services(std::move(tools)),
          onProgress(std::move(progress)), metadata([bridge = services.bridge](QString path) {
              return readMetadataByBridge(bridge, path);
          }),
          extension(fileExtensionOf(input.formatId)),
          folderName(lastPathComponent(input.titleFolder)), total(int(input.tracks.size())) {
        const QString trimmedTitle = input.projectTitle.trimmed();
        if (!trimmedTitle.isEmpty())
            album = trimmedTitle;
        for (const auto& file : input.files)
            if (file.mp3Encoding)
                mp3Encoding.insert(file.path, *file.mp3Encoding);
    }

    bool jobCancelled() const { return context.signal && context.signal->isSet(); }
    // Writers check this before claiming another index, so no new track starts after a cancel or a
    // failure.
    bool stopped() const { return jobCancelled() || failedIndex.has_value(); }

    // Index -1 stops every track being written; the job's cancel listener uses it. Signals are
    // gathered before any is set.
    void stopTracksAfter(int index) {
        std::vector<std::shared_ptr<CancellationSignal>> stopping;
        for (const auto& [position, signal] : trackSignals)
            if (position > index)
                stopping.push_back(signal);
        for (const auto& signal : stopping)
            signal->set();
    }

    // The failure reported is that of the first failing track in plan order,
    // as when the tracks are written one after another.
    void recordFailure(int index, std::exception_ptr error) {
        // Tracks stopped because of an earlier failure end with a cancellation, and such endings
        // are not recorded as failures.
        if (jobCancelled() || isCancellation(error))
            return;
        // An earlier failure still replaces a later one. For example, if track index 5 fails and
        // then index 3 fails, failedIndex becomes 3 and the tracks after 3 are stopped.
        if (failedIndex && *failedIndex < index)
            return;
        failedIndex = index;
        failure = std::move(error);
        stopTracksAfter(index);
    }

    // Starts from the last snapshot, so fields not set here, such as singleFile, carry over. The
    // writing map is ordered, so positions ascend. With {2:"c.mp3", 4:"e.mp3"} the positions are
    // [3, 5] and the current track is 3. When nothing is being written, the previous current track
    // stays.
    void publish() {
        if (!onProgress)
            return;
        ExportProgress progress = last;
        progress.totalTracks = total;
        progress.outputFolderName = folderName;
        progress.finishedTracks = finished;
        progress.writingPositions.clear();
        progress.writingFileNames.clear();
        for (const auto& [index, fileName] : writing) {
            progress.writingPositions.append(index + 1);
            progress.writingFileNames.append(fileName);
        }
        if (!writing.empty()) {
            progress.currentTrackNumber = writing.begin()->first + 1;
            progress.outputFileName = writing.begin()->second;
        }
        last = progress;
        onProgress(progress);
    }

    const ExportJobInput input;
    const JobContext context;
    const ExportServices services;
    const ExportProgressHandler onProgress;
    MetadataReadCache metadata;
    QHash<QString, Mp3EncodingInfo> mp3Encoding;
    std::optional<QString> album;
    const QString extension;
    const QString folderName;
    const int total;

    int nextIndex = 0;
    int finished = 0;
    std::set<int> kept; // plan indices of the tracks written whole
    bool anyEncoded = false;
    // Holds entries only for tracks in progress; each writer removes its entry when its track
    // ends.
    std::map<int, std::shared_ptr<CancellationSignal>> trackSignals;
    std::map<int, QString> writing; // file names by plan index
    std::optional<int> failedIndex;
    std::exception_ptr failure;
    ExportProgress last;
};

// The output path is computed before the range check, and the metadata is read before encoding.
// Cancellation is checked again after the read, which waits.
QCoro::Task<bool> writeTrackAt(std::shared_ptr<ExportRun> run, int index, JobContext context) {
    const PlannedTrack& track = run->input.tracks[index];
    throwIfCancelled(context);
    const OutputFile output = outputFilePath(run->input.titleFolder, track.title, run->extension);
    if (track.sourceSegments.isEmpty())
        throw Failure(translate(QStringLiteral("exportFlow.missingRange"),
                                {{QStringLiteral("trackNumber"), track.trackNumber}}));

    const QString sourcePath = metadataSourcePath(track.sourceSegments);
    QCoro::Task<AudioMetadataDescriptor> reading = readSourceMetadata(
        [&cache = run->metadata](QString path) { return cache.read(path); }, sourcePath);
    const AudioMetadataDescriptor descriptor = co_await reading;
    throwIfCancelled(context);

    const QString& formatId = run->input.formatId;
    const TrackIdentity identity{track.title, run->album, track.trackNumber, run->total};
    TrackJob job;
    job.segments = openFileEnds(track.sourceSegments, run->input.files);
    job.outputPath = output.path;
    job.formatId = formatId;
    job.presetId = run->input.presetId;
    job.trackNumber = track.trackNumber;
    job.metadataArgs = metadataArguments(formatId, identity);
    job.plan = buildMetadataPlan(descriptor, sourcePath, formatId, identity).toJson();
    job.mp3Encoding = run->mp3Encoding;

    // The track appears in the progress only now, just before its encoding starts.
    run->writing[index] = output.fileName;
    run->publish();
    QCoro::Task<bool> exporting = exportOneTrack(job, run->services, context);
    // The result says whether this track was encoded rather than copied.
    co_return co_await exporting;
}

// One of the export's writers: takes the next track of the plan until none is
// left or the export stops. A plain function: its frame keeps `run` alive.
QCoro::Task<void> writeTracksInTurn(std::shared_ptr<ExportRun> run) {
    while (!run->stopped() && run->nextIndex < run->total) {
        // The index is claimed before any await, so two writers never take the same track.
        const int index = run->nextIndex++;
        // Both the job signal and the execution signal are replaced, so the work for this track
        // observes the per-track signal. That signal is set by a job cancel or by an earlier
        // failing track.
        auto signal = std::make_shared<CancellationSignal>(run->context.jobId);
        run->trackSignals[index] = signal;
        JobContext context = run->context;
        context.signal = signal;
        context.execution.signal = signal;
        std::exception_ptr failure;
        bool encoded = false;
        try {
            QCoro::Task<bool> writing = writeTrackAt(run, index, std::move(context));
            encoded = co_await writing;
        } catch (...) {
            failure = std::current_exception();
        }
        // The entries are removed whatever the outcome, so that progress and stopTracksAfter only
        // see live tracks.
        run->trackSignals.erase(index);
        run->writing.erase(index);
        if (failure) {
            run->recordFailure(index, failure);
            // The loop condition now sees a recorded failure and ends this writer, unless the
            // error was a cancellation of the job.
            continue;
        }
        ++run->finished;
        run->kept.insert(index);
        run->anyEncoded = run->anyEncoded || encoded;
        run->publish();
    }
}

// After a failure only the tracks before the failing one stay, as when tracks
// were written one at a time: a later track that happened to finish first is
// removed rather than left behind a gap in the numbering.
void dropTracksAfterFailure(ExportRun& run) {
    // upper_bound finds the first kept index after the failing one. If index 3 failed and {0, 1,
    // 2, 4, 5} were kept, the files for 4 and 5 are removed and finished drops by 2.
    if (!run.failure || !run.failedIndex)
        return;
    for (auto it = run.kept.upper_bound(*run.failedIndex); it != run.kept.end();) {
        const PlannedTrack& track = run.input.tracks[*it];
        QFile::remove(outputFilePath(run.input.titleFolder, track.title, run.extension).path);
        --run.finished;
        it = run.kept.erase(it);
    }
}

// The playlist lists the tracks that were written, in plan order: after a
// cancelled or failed export it plays exactly the tracks kept in the folder.
void writeKeptPlaylist(const ExportRun& run) {
    // No playlist is written when no track was kept.
    if (run.kept.empty())
        return;
    QList<PlaylistEntry> entries;
    for (int index : run.kept) {
        const PlannedTrack& track = run.input.tracks[index];
        const OutputFile file = outputFilePath(run.input.titleFolder, track.title, run.extension);
        entries.append({file.fileName, track.title, trackDurationSeconds(track)});
    }
    writePlaylist(playlistPath(run.input.titleFolder, run.input.projectTitle), entries);
}

} // namespace

// Groups each run of consecutive positions. [1, 2, 4, 6, 7, 8] gives "1–2, 4, 6–8", and an empty
// list gives an empty string.
QString trackPositionRanges(const QList<int>& ascendingPositions) {
    QStringList ranges;
    for (qsizetype i = 0; i < ascendingPositions.size();) {
        qsizetype last = i;
        while (last + 1 < ascendingPositions.size() &&
               ascendingPositions[last + 1] == ascendingPositions[last] + 1)
            ++last;
        ranges.append(last == i ? QString::number(ascendingPositions[i])
                                : QStringLiteral("%1\u2013%2")
                                      .arg(ascendingPositions[i])
                                      .arg(ascendingPositions[last]));
        i = last + 1;
    }
    return ranges.join(QStringLiteral(", "));
}

QCoro::Task<bool> runExportJob(ExportJobInput input, JobContext context, ExportServices services,
                               ExportProgressHandler onProgress) {
    if (input.tracks.isEmpty())
        throw Failure(translate(QStringLiteral("exportFlow.noTracks")));
    if (input.files.isEmpty())
        throw Failure(translate(QStringLiteral("exportFlow.noAudioFiles")));
    // Every file must be placed on the source timeline before any track is written.
    if (!buildSourceTimeline(input.files).includesAllFiles)
        throw Failure(translate(QStringLiteral("exportFlow.durationsUnavailable")));
    // Book formats take the whole job, including their own folder handling.
    if (isBookFormat(input.formatId)) {
        QCoro::Task<bool> writingBook = runBookExportJob(
            std::move(input), std::move(context), std::move(services), std::move(onProgress));
        co_return co_await writingBook;
    }

    {
        const QString command = QStringLiteral("ensure_dir");
        const QJsonObject args{{QStringLiteral("path"), input.titleFolder}};
        auto ensuring = services.bridge->invoke(command, args);
        co_await ensuring;
    }

    // Clamps the writer count to the number of tracks and to kMaxPendingTrackFiles. With
    // parallelTracks 4 and 3 tracks there are 3 writers, and parallelTracks 0 gives 1.
    const int writers = std::clamp(input.parallelTracks, 1,
                                   std::min(int(input.tracks.size()), kMaxPendingTrackFiles));
    auto run = std::make_shared<ExportRun>(std::move(input), context, std::move(services),
                                           std::move(onProgress));
    int listener = 0;
    // The listener holds only a weak pointer, so it does not keep the run alive. It is removed
    // once every writer has ended.
    if (context.signal)
        listener = context.signal->addListener([weak = std::weak_ptr<ExportRun>(run)] {
            if (const auto shared = weak.lock())
                shared->stopTracksAfter(-1);
        });
    std::vector<QCoro::Task<void>> turns;
    turns.reserve(std::size_t(writers));
    for (int i = 0; i < writers; ++i)
        turns.push_back(writeTracksInTurn(run));
    // Every writer ends before the job does, so no FFmpeg of this export and
    // no unfinished file outlives it.
    for (QCoro::Task<void>& turn : turns)
        co_await turn;
    if (context.signal)
        context.signal->removeListener(listener);
    dropTracksAfterFailure(*run);
    // After a cancel or failure, a playlist error is only reported as a warning, so the original
    // error is the one thrown. After success, a playlist error fails the job.
    if (run->jobCancelled() || run->failure) {
        try {
            writeKeptPlaylist(*run);
        } catch (const std::exception& error) {
            reportFailure(LogLevel::Warn, QStringLiteral("exportFlow.playlistError"),
                          failureText(error));
        }
    } else {
        writeKeptPlaylist(*run);
    }
    // A cancellation is thrown in preference to a recorded failure.
    throwIfCancelled(context);
    if (run->failure)
        std::rethrow_exception(run->failure);
    co_return run->anyEncoded;
}

} // namespace tessaly::ui
