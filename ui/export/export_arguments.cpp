#include "ui/export/export_arguments.h"

#include "ui/engine/ffmpeg_runner.h"

#include <cmath>
#include <limits>

namespace tessaly::ui {

namespace {
const QStringList kStreamSelection = {QStringLiteral("-vn"), QStringLiteral("-sn"),
                                      QStringLiteral("-dn"), QStringLiteral("-map_metadata"),
                                      QStringLiteral("-1"),  QStringLiteral("-map_chapters"),
                                      QStringLiteral("-1")};

QString muxerFor(const QString& formatId) {
    if (formatId == QStringLiteral("opus"))
        return QStringLiteral("opus");
    return formatId; // mp3, wav, flac and aiff are muxer names too
}
} // namespace

QString secondsArgument(double seconds) {
    return QString::number(seconds, 'f', 3);
}

namespace {

QString millisArgument(qint64 millis) {
    return secondsArgument(double(millis) / 1000.0);
}

// Where the coarse seek in front of the input lands: whole seconds, at least
// the margin before the stretch. Moving the time origin by whole seconds
// moves every sample by a whole number of samples at any sample rate, so the
// exact cut after the input lands on the sample a decode from the start
// would cut at, and neighbouring tracks meet without a gap or an overlap.
qint64 coarseSeekMs(qint64 startMs) {
    return std::max<qint64>(0, startMs / 1000 * 1000 - kCoarseSeekMarginMs);
}

// The exact cut of a stretch, relative to where the input starts: start and
// end (not a length) are each rounded to the nearest sample, so the end of
// one track is the start of the next.
QString trimFilter(qint64 fromMs, std::optional<qint64> toMs) {
    const QString end = toMs ? QStringLiteral(":end=") + millisArgument(*toMs) : QString();
    return QStringLiteral("atrim=start=%1%2,asetpts=PTS-STARTPTS").arg(millisArgument(fromMs), end);
}

// A stretch's end in whole milliseconds; none for one open to the file's end.
std::optional<qint64> endMillis(const SourceSegment& segment) {
    if (!std::isfinite(segment.end))
        return std::nullopt;
    return std::llround(segment.end * 1000.0);
}

struct SeekingInput {
    QStringList inputArgs; // coarse seek and input
    QString trim;          // the exact cut after it
};

// The input of one stretch, in whole milliseconds so the cut matches the
// three-decimal times.
SeekingInput seekingInput(const SourceSegment& segment) {
    const qint64 startMs = std::llround(segment.start * 1000.0);
    const std::optional<qint64> endMs = endMillis(segment);
    const qint64 coarseMs = coarseSeekMs(startMs);
    SeekingInput input;
    if (coarseMs > 0)
        input.inputArgs << QStringLiteral("-ss") << millisArgument(coarseMs);
    input.inputArgs += FfmpegRunner::inputArguments(segment.inputPath);
    input.trim = trimFilter(startMs - coarseMs,
                            endMs ? std::optional<qint64>(*endMs - coarseMs) : std::nullopt);
    return input;
}

QStringList singleInputArguments(const SeekingInput& input, const QStringList& encoderArgs,
                                 const QStringList& metadataArgs, const QString& outputPath) {
    QStringList args{QStringLiteral("-y")};
    args += input.inputArgs;
    args << QStringLiteral("-map") << QStringLiteral("0");
    args += kStreamSelection;
    args << QStringLiteral("-af") << input.trim;
    args += encoderArgs;
    args += metadataArgs;
    args << outputPath;
    return args;
}

} // namespace

QList<SourceSegment> openFileEnds(QList<SourceSegment> segments,
                                  const QList<AudioFileEntry>& files) {
    for (SourceSegment& segment : segments) {
        for (const AudioFileEntry& file : files) {
            if (file.path == segment.inputPath && file.duration && segment.end >= *file.duration) {
                segment.end = std::numeric_limits<double>::infinity();
                break;
            }
        }
    }
    return segments;
}

QList<SourceSegment> normalizeSegments(const QList<SourceSegment>& segments) {
    QList<SourceSegment> result;
    for (SourceSegment segment : segments) {
        segment.start = std::max(0.0, segment.start);
        segment.end = std::max(segment.start, segment.end);
        if (segment.end > segment.start)
            result.append(segment);
    }
    return result;
}

QStringList metadataArguments(const QString& formatId, const TrackIdentity& identity) {
    QStringList args;
    if (formatId == QStringLiteral("mp3"))
        args << QStringLiteral("-id3v2_version") << QStringLiteral("3")
             << QStringLiteral("-write_id3v1") << QStringLiteral("1");
    args << QStringLiteral("-metadata")
         << QStringLiteral("track=%1/%2").arg(identity.trackNumber).arg(identity.totalTracks);
    const QString title = identity.title.trimmed();
    if (!title.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("title=") + title;
    if (identity.album)
        args << QStringLiteral("-metadata") << QStringLiteral("album=") + *identity.album;
    return args;
}

QStringList singleSegmentArguments(const SourceSegment& segment, const QStringList& encoderArgs,
                                   const QStringList& metadataArgs, const QString& outputPath) {
    return singleInputArguments(seekingInput(segment), encoderArgs, metadataArgs, outputPath);
}

QStringList decodeFromStartArguments(const SourceSegment& segment, const QStringList& encoderArgs,
                                     const QStringList& metadataArgs, const QString& outputPath) {
    const SeekingInput input{FfmpegRunner::inputArguments(segment.inputPath),
                             trimFilter(std::llround(segment.start * 1000.0), endMillis(segment))};
    return singleInputArguments(input, encoderArgs, metadataArgs, outputPath);
}

namespace {

// Adds one seeking input per segment and returns the filter graph that cuts
// each and joins them in order into "[outa]".
QString appendJoinedInputs(QStringList& args, const QList<SourceSegment>& segments) {
    QString cuts;
    QString joined;
    for (qsizetype j = 0; j < segments.size(); ++j) {
        const SeekingInput input = seekingInput(segments[j]);
        args += input.inputArgs;
        cuts += QStringLiteral("[%1:a]%2[s%1];").arg(j).arg(input.trim);
        joined += QStringLiteral("[s%1]").arg(j);
    }
    return cuts + joined + QStringLiteral("concat=n=%1:v=0:a=1[outa]").arg(segments.size());
}

} // namespace

QStringList multiSegmentArguments(const QList<SourceSegment>& segments,
                                  const QStringList& encoderArgs, const QStringList& metadataArgs,
                                  const QString& outputPath) {
    QStringList args{QStringLiteral("-y")};
    const QString graph = appendJoinedInputs(args, segments);
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[outa]");
    args += kStreamSelection;
    args += encoderArgs;
    args += metadataArgs;
    args << outputPath;
    return args;
}

QStringList bookArguments(const QList<SourceSegment>& segments, const QString& chaptersPath,
                          const QStringList& encoderArgs, const QString& outputPath) {
    QStringList args{QStringLiteral("-y")};
    const QString graph = appendJoinedInputs(args, segments);
    args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i")
         << chaptersPath;
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[outa]") << QStringLiteral("-vn") << QStringLiteral("-sn")
         << QStringLiteral("-dn");
    // The metadata file carries the chapters and no tags, so the sources'
    // tags stay out; "-map_metadata -1" would drop the chapter titles too.
    const QString chaptersInput = QString::number(segments.size());
    args << QStringLiteral("-map_metadata") << chaptersInput << QStringLiteral("-map_chapters")
         << chaptersInput;
    args += encoderArgs;
    // The "M4B " brand tells players that the file is an audiobook.
    args << QStringLiteral("-brand") << QStringLiteral("M4B ") << QStringLiteral("-f")
         << QStringLiteral("mp4") << outputPath;
    return args;
}

QStringList exactPcmCopyArguments(const SourceSegment& segment, const QString& formatId,
                                  const QString& pcmCodec, const QStringList& metadataArgs,
                                  const QString& outputPath) {
    const QStringList encoder{QStringLiteral("-f"), muxerFor(formatId), QStringLiteral("-c:a"),
                              pcmCodec};
    return singleSegmentArguments(segment, encoder, metadataArgs, outputPath);
}

QStringList streamCopyArguments(const SourceSegment& segment, const QString& formatId,
                                const QStringList& metadataArgs, const QString& outputPath) {
    // A copy cannot cut inside a packet, so it seeks in the input only: an
    // output-side "-ss" would also drop the stream's first packets, whose
    // times lie before zero (the encoder's priming), and shorten the track.
    const qint64 startMs = std::llround(segment.start * 1000.0);
    const std::optional<qint64> endMs = endMillis(segment);
    QStringList args{QStringLiteral("-y")};
    if (startMs > 0)
        args << QStringLiteral("-ss") << millisArgument(startMs);
    args += FfmpegRunner::inputArguments(segment.inputPath);
    args << QStringLiteral("-map") << QStringLiteral("0:a:0");
    args += kStreamSelection;
    if (endMs)
        args << QStringLiteral("-t") << millisArgument(*endMs - startMs);
    args << QStringLiteral("-c:a") << QStringLiteral("copy") << QStringLiteral("-f")
         << muxerFor(formatId);
    args += metadataArgs;
    args << outputPath;
    return args;
}

} // namespace tessaly::ui
