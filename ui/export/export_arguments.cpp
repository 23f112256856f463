#include "ui/export/export_arguments.h"

#include "ui/engine/ffmpeg_runner.h"

#include <cmath>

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

// The input of one stretch with a coarse seek in front and the exact cut
// after it, in whole milliseconds so the cut matches the three-decimal times.
QStringList seekingInput(const SourceSegment& segment) {
    const qint64 startMs = std::llround(segment.start * 1000.0);
    const qint64 endMs = std::llround(segment.end * 1000.0);
    const qint64 coarseMs = std::max<qint64>(0, startMs - kCoarseSeekMarginMs);
    QStringList args;
    if (coarseMs > 0)
        args << QStringLiteral("-ss") << millisArgument(coarseMs);
    args += FfmpegRunner::inputArguments(segment.inputPath);
    args << QStringLiteral("-map") << QStringLiteral("0");
    args += kStreamSelection;
    args << QStringLiteral("-ss") << millisArgument(startMs - coarseMs) << QStringLiteral("-to")
         << millisArgument(endMs - coarseMs);
    return args;
}

} // namespace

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
    QStringList args{QStringLiteral("-y")};
    args += seekingInput(segment);
    args += encoderArgs;
    args += metadataArgs;
    args << outputPath;
    return args;
}

QStringList decodeFromStartArguments(const SourceSegment& segment, const QStringList& encoderArgs,
                                     const QStringList& metadataArgs, const QString& outputPath) {
    QStringList args{QStringLiteral("-y")};
    args += FfmpegRunner::inputArguments(segment.inputPath);
    args << QStringLiteral("-map") << QStringLiteral("0");
    args += kStreamSelection;
    args << QStringLiteral("-ss") << secondsArgument(segment.start) << QStringLiteral("-to")
         << secondsArgument(segment.end);
    args += encoderArgs;
    args += metadataArgs;
    args << outputPath;
    return args;
}

QStringList multiSegmentArguments(const QList<SourceSegment>& segments,
                                  const QStringList& encoderArgs, const QStringList& metadataArgs,
                                  const QString& outputPath) {
    QStringList args{QStringLiteral("-y")};
    QString graph;
    for (qsizetype j = 0; j < segments.size(); ++j) {
        args << QStringLiteral("-ss") << secondsArgument(segments[j].start) << QStringLiteral("-to")
             << secondsArgument(segments[j].end);
        args += FfmpegRunner::inputArguments(segments[j].inputPath);
        graph += QStringLiteral("[%1:a]").arg(j);
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1[outa]").arg(segments.size());
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[outa]");
    args += kStreamSelection;
    args += encoderArgs;
    args += metadataArgs;
    args << outputPath;
    return args;
}

QStringList streamCopyArguments(const SourceSegment& segment, const QString& formatId,
                                const QStringList& metadataArgs, const QString& outputPath) {
    // A copy cannot cut inside a packet, so it seeks in the input only: an
    // output-side "-ss" would also drop the stream's first packets, whose
    // times lie before zero (the encoder's priming), and shorten the track.
    const qint64 startMs = std::llround(segment.start * 1000.0);
    const qint64 endMs = std::llround(segment.end * 1000.0);
    QStringList args{QStringLiteral("-y")};
    if (startMs > 0)
        args << QStringLiteral("-ss") << millisArgument(startMs);
    args += FfmpegRunner::inputArguments(segment.inputPath);
    args << QStringLiteral("-map") << QStringLiteral("0:a:0");
    args += kStreamSelection;
    args << QStringLiteral("-t") << millisArgument(endMs - startMs) << QStringLiteral("-c:a")
         << QStringLiteral("copy") << QStringLiteral("-f") << muxerFor(formatId);
    args += metadataArgs;
    args << outputPath;
    return args;
}

} // namespace tessaly::ui
