/*
 * Turns planned tracks into one chaptered audiobook file. runBookExportJob makes sure the title
 * folder exists, derives the chapters with bookChapters and the file stretches with bookSegments
 * and openFileEnds, and writes the chapters into a temporary FFmpeg metadata file. It then runs
 * FFmpeg once with bookArguments into a pending path, and maps FFmpeg's status lines back to
 * chapters with chapterAt for progress. Next it writes tags read from the first source, and it
 * commits the pending file last, with a cancellation check between the steps.
 */
#include "ui/export/export_book.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "core/log.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/export/export_arguments.h"
#include "ui/export/export_naming.h"
#include "ui/export/export_playlist.h"
#include "ui/export/export_track.h"
#include "ui/export/formats/encoder_arguments.h"
#include "ui/export/pending_track_file.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/metadata/metadata_plan.h"
#include "ui/metadata/metadata_source.h"
#include "ui/sources/silence_output.h"

#include <QDir>
#include <QTemporaryFile>
#include <cmath>

namespace tessaly::ui {

namespace {

// Joining stretches that meet within a millisecond keeps one cut per file.
constexpr double kJoinToleranceSeconds = 0.0005;

// Puts a backslash before each character the metadata format treats as special and drops carriage
// returns, so "Part 1; Intro" becomes "Part 1\; Intro" and a title cannot start a new key or
// section.
QString escapedMetadataValue(const QString& text) {
    QString escaped;
    for (QChar c : text) {
        if (c == u'=' || c == u';' || c == u'#' || c == u'\\' || c == u'\n')
            escaped += u'\\';
        if (c != u'\r')
            escaped += c;
    }
    return escaped;
}

// Jobs without a signal cannot be cancelled, so the check is skipped.
void throwIfCancelled(const JobContext& context) {
    if (context.signal)
        context.signal->throwIfCancelled();
}

} // namespace

// Each end comes from the running sum in seconds and is rounded once, so the next chapter's start
// equals this end exactly. For example, tracks of 1.5 s and 2.25 s give {0, 1500} and {1500,
// 3750}.
QList<BookChapter> bookChapters(const QList<PlannedTrack>& tracks) {
    QList<BookChapter> chapters;
    double position = 0;
    for (const PlannedTrack& track : tracks) {
        const double end = position + trackDurationSeconds(track);
        chapters.append(
            {std::llround(position * 1000.0), std::llround(end * 1000.0), track.title.trimmed()});
        position = end;
    }
    return chapters;
}

// TIMEBASE=1/1000 makes START and END read as the milliseconds of BookChapter.
QByteArray chapterMetadataFile(const QList<BookChapter>& chapters) {
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const BookChapter& chapter : chapters)
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(chapter.startMs)
                    .arg(chapter.endMs)
                    .arg(escapedMetadataValue(chapter.title));
    return text.toUtf8();
}

// Segments are normalized first, so empty ones never join or appear.
QList<SourceSegment> bookSegments(const QList<PlannedTrack>& tracks) {
    QList<SourceSegment> joined;
    for (const PlannedTrack& track : tracks) {
        for (const SourceSegment& segment : normalizeSegments(track.sourceSegments)) {
            // Joining needs the same file and a gap under half a millisecond: a.mp3 0–10 s
            // followed by a.mp3 10–20 s becomes a single 0–20 s stretch, while another file or a
            // real gap starts a new one.
            if (!joined.isEmpty() && joined.last().inputPath == segment.inputPath &&
                std::abs(joined.last().end - segment.start) < kJoinToleranceSeconds) {
                joined.last().end = segment.end;
                continue;
            }
            joined.append(segment);
        }
    }
    return joined;
}

// Returns the first chapter whose end lies beyond the time. With ends 1000 and 2500, 1.2 s gives
// index 1.
int chapterAt(const QList<BookChapter>& chapters, double seconds) {
    const qint64 ms = std::llround(seconds * 1000.0);
    for (qsizetype i = 0; i < chapters.size(); ++i)
        if (ms < chapters[i].endMs)
            return int(i);
    // Times past the last end stay on the last chapter, and an empty list gives 0.
    return int(std::max<qsizetype>(0, chapters.size() - 1));
}

QString bookFilePath(const QString& titleFolder, const QString& projectTitle) {
    return outputFilePath(titleFolder, projectTitle, QStringLiteral("m4b")).path;
}

QCoro::Task<bool> runBookExportJob(ExportJobInput input, JobContext context,
                                   ExportServices services, ExportProgressHandler onProgress) {
    {
        const QString command = QStringLiteral("ensure_dir");
        const QJsonObject args{{QStringLiteral("path"), input.titleFolder}};
        auto ensuring = services.bridge->invoke(command, args);
        co_await ensuring;
    }
    // A track without any range fails the whole book before anything is written, and the message
    // names its number.
    for (const PlannedTrack& track : input.tracks)
        if (normalizeSegments(track.sourceSegments).isEmpty())
            throw Failure(translate(QStringLiteral("exportFlow.missingRange"),
                                    {{QStringLiteral("trackNumber"), track.trackNumber}}));
    const QList<BookChapter> chapters = bookChapters(input.tracks);
    // Ends are opened after joining, so a joined stretch that reaches its file's duration is read
    // to the file's real end.
    const QList<SourceSegment> segments = openFileEnds(bookSegments(input.tracks), input.files);
    const QString finalPath = bookFilePath(input.titleFolder, input.projectTitle);
    const QString fileName = lastPathComponent(finalPath);

    ExportProgress progress;
    progress.totalTracks = int(chapters.size());
    progress.outputFolderName = lastPathComponent(input.titleFolder);
    progress.outputFileName = fileName;
    progress.writingFileNames = {fileName};
    progress.singleFile = true;
    // Chapters before the current one count as finished; the lambda holds progress by reference,
    // so every call updates the same record.
    const auto publishChapter = [&progress, onProgress](int index) {
        progress.currentTrackNumber = index + 1;
        progress.finishedTracks = index;
        progress.writingPositions = {index + 1};
        if (onProgress)
            onProgress(progress);
    };
    // Announces chapter 1 before FFmpeg starts.
    publishChapter(0);

    // The temporary file must stay open until FFmpeg has read it; it lives until the job ends.
    QTemporaryFile chaptersFile(QDir::tempPath() + QStringLiteral("/tessaly-chapters-XXXXXX.txt"));
    const QByteArray chapterText = chapterMetadataFile(chapters);
    // A short write or a failed flush would leave FFmpeg with an incomplete chapter list, so
    // either one is reported as a write failure.
    if (!chaptersFile.open() || chaptersFile.write(chapterText) != chapterText.size() ||
        !chaptersFile.flush())
        throw Failure(fileWriteFailure(chaptersFile.fileName(), chaptersFile.errorString()));

    // FFmpeg writes to the pending path, and finalPath is used only for names and messages until
    // commit.
    PendingTrackFile pending(finalPath);
    const QStringList encoderArgs = encoderArguments(input.formatId, input.presetId, {}, {});
    const QStringList args =
        bookArguments(segments, chaptersFile.fileName(), encoderArgs, pending.path());
    // Falls back to the context's signal when the execution has none, so a cancel still reaches
    // this FFmpeg run.
    ExecutionOptions options = context.execution;
    if (!options.signal)
        options.signal = context.signal;
    int shownChapter = 0;
    // The handler keeps passing text to the job's log writer. It holds chapters and shownChapter
    // by reference, which stay valid because the coroutine awaits the run below.
    options.onStderr = [log = options.onStderr, &chapters, &shownChapter,
                        publishChapter](const QString& text) {
        if (log)
            log(text);
        // FFmpeg writes "time=01:02:03.45" into its status line while it encodes.
        const std::optional<ProgressTime> encoded = lastProgressTime(text);
        if (!encoded)
            return;
        // For example, "time=00:02:00.00" gives 120 s, the chapter holding that time is chosen,
        // and progress is published only when it changes, not for every status line.
        const int chapter = chapterAt(chapters, encoded->seconds);
        if (chapter != shownChapter) {
            shownChapter = chapter;
            publishChapter(chapter);
        }
    };
    std::optional<QString> ffmpegFailure;
    try {
        auto encoding = services.runner->runExpectingSuccess(args, options);
        co_await encoding;
    } catch (const JobCancelledError&) {
        throw;
    } catch (const Failure& failure) {
        ffmpegFailure = failure.message();
    }
    // When fileSystemProblemIn finds a file-system problem in FFmpeg's message, it is reported as
    // a write failure on the final path; otherwise FFmpeg's own message stands.
    if (ffmpegFailure) {
        const QString problem = fileSystemProblemIn(*ffmpegFailure);
        throw Failure(problem.isEmpty() ? *ffmpegFailure : fileWriteFailure(finalPath, problem));
    }
    // A cancel that arrives just as FFmpeg succeeds still stops here, before tagging.
    throwIfCancelled(context);

    const QString sourcePath = metadataSourcePath(segments);
    QCoro::Task<AudioMetadataDescriptor> reading = readSourceMetadata(
        [bridge = services.bridge](QString path) { return readMetadataByBridge(bridge, path); },
        sourcePath);
    const AudioMetadataDescriptor descriptor = co_await reading;
    throwIfCancelled(context);
    std::optional<QString> album;
    // The album tag is set only when the project title has text other than spaces.
    if (!input.projectTitle.trimmed().isEmpty())
        album = input.projectTitle.trimmed();
    const TrackIdentity identity{input.projectTitle, album, 0, int(chapters.size())};
    const QJsonObject plan =
        buildMetadataPlan(descriptor, sourcePath, input.formatId, identity).toJson();
    auto tagging =
        writeTrackMetadata(services.bridge, pending.path(), input.formatId, plan, finalPath);
    co_await tagging;
    throwIfCancelled(context);
    // Commit comes after the last cancellation check, so a cancel at any earlier step never leaves
    // a finished file under its final name.
    pending.commit();
    // The final report shows every chapter finished and nothing being written.
    progress.finishedTracks = progress.totalTracks;
    progress.writingPositions.clear();
    progress.writingFileNames.clear();
    if (onProgress)
        onProgress(progress);
    co_return true;
}

} // namespace tessaly::ui
