/*
 * Produces the short WAV previews. It selects the first or last seconds of a segment list and
 * joins the end of one track to the start of the next for cut previews. It finds one per-user
 * preview file to write into, and runs FFmpeg there. A single stretch is cut from one input;
 * several are given as separate trimmed inputs and concatenated in a filter graph. Every render
 * ends with a fade-out and overwrites the same file, so each preview replaces the previous one.
 */
#include "ui/export/preview_render.h"

#include "core/app_paths.h"
#include "core/command_bridge.h"
#include "core/failure.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/export/export_arguments.h"
#include "ui/export/export_naming.h"
#include "ui/i18n/message_catalogue.h"

#include <QDir>
#include <QJsonObject>
#include <QStandardPaths>
#include <cmath>
#include <unistd.h>

namespace tessaly::ui {

namespace {
const QStringList kWavOutput = {QStringLiteral("-f"), QStringLiteral("wav"), QStringLiteral("-c:a"),
                                QStringLiteral("pcm_s16le")};
} // namespace

// The fade lasts at most one second and ends at the render's end: a length of 10 gives st=9, d=1.
// At one second or less the fade covers the whole render from 0.
QString fadeOutFilter(double renderLength) {
    const double t = std::max(kMinimumRenderSeconds, renderLength);
    const double f = std::min(1.0, t);
    return QStringLiteral("afade=t=out:st=%1:d=%2")
        .arg(secondsArgument(std::max(0.0, t - f)), secondsArgument(f));
}

// Starts are clamped to 0 and ends to at least their start, and empty pieces are skipped. Only the
// piece that crosses the limit is cut short. E.g. [0,3] and [10,20] with length 5 give [0,3] and
// [10,12].
QList<SourceSegment> firstSecondsOfTrack(const QList<SourceSegment>& segments, double length) {
    QList<SourceSegment> taken;
    double remaining = std::max(0.0, length);
    for (const auto& segment : segments) {
        if (remaining <= 0)
            break;
        const double s = std::max(0.0, segment.start);
        const double e = std::max(s, segment.end);
        if (e - s > remaining) {
            taken.append({segment.inputPath, s, s + remaining});
            break;
        }
        if (e - s > 0) {
            taken.append({segment.inputPath, s, e});
            remaining -= e - s;
        }
    }
    return taken;
}

// The mirror of firstSecondsOfTrack, walking from the end and keeping the tail of the piece that
// crosses the limit. E.g. [0,3] and [10,20] with length 12 give [1,3] and [10,20].
QList<SourceSegment> lastSecondsOfTrack(const QList<SourceSegment>& segments, double length) {
    QList<SourceSegment> taken;
    double remaining = std::max(0.0, length);
    for (qsizetype i = segments.size() - 1; i >= 0 && remaining > 0; --i) {
        const double s = std::max(0.0, segments[i].start);
        const double e = std::max(s, segments[i].end);
        if (e - s > remaining) {
            taken.prepend({segments[i].inputPath, e - remaining, e});
            break;
        }
        if (e - s > 0) {
            taken.prepend({segments[i].inputPath, s, e});
            remaining -= e - s;
        }
    }
    return taken;
}

QList<SourceSegment> cutPreviewSegments(const PlannedTrack& previous, const PlannedTrack& track) {
    QList<SourceSegment> pieces =
        lastSecondsOfTrack(previous.sourceSegments, kCutPreviewBeforeSeconds);
    for (const SourceSegment& next :
         firstSecondsOfTrack(track.sourceSegments, kCutPreviewAfterSeconds)) {
        // Pieces from the same file that meet within 1e-9 s are merged. E.g. [8,10] then [10,12]
        // become [8,12], so one continuous stretch is rendered as one input.
        if (!pieces.isEmpty() && pieces.last().inputPath == next.inputPath &&
            std::abs(pieces.last().end - next.start) < 1e-9)
            pieces.last().end = next.end;
        else
            pieces.append(next);
    }
    return pieces;
}

// Both folders are looked up only when called, and each call throws when the system knows no such
// folder.
PreviewFolders PreviewFolders::system() {
    auto existing = [](QStandardPaths::StandardLocation location, const char* what) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (folder.isEmpty())
            throw Failure(QStringLiteral("no %1 folder is known").arg(QLatin1String(what)));
        return folder;
    };
    return {[existing] { return existing(QStandardPaths::TempLocation, "temporary"); },
            [] {
                const QString folder = app_paths::cacheDirectory();
                if (folder.isEmpty())
                    throw Failure(QStringLiteral("no cache folder is known"));
                return folder;
            }};
}

QCoro::Task<QString> locatePreviewFile(const CommandBridge& bridge, PreviewFolders folders) {
    QString base;
    try {
        base = folders.temporaryFolder();
    } catch (const std::exception& first) {
        const QString message = failureText(first);
        try {
            base = folders.cacheFolder();
        } catch (const std::exception& second) {
            throw Failure(translate(QStringLiteral("preview.failedResolveTempOrCache"),
                                    {{QStringLiteral("message"), message},
                                     {QStringLiteral("fallbackMessage"), failureText(second)}}));
        }
    }
    // The temporary folder is shared by every user: the preview lives in a
    // folder of this user's own, which nobody else can plant a link in.
    const QString folder = joinPath(base, QStringLiteral("tessaly-%1").arg(::getuid()));
    // The folder is created through the command bridge; any failure there becomes a preview
    // directory error.
    const QString command = QStringLiteral("ensure_private_dir");
    const QJsonObject args{{QStringLiteral("path"), folder}};
    std::optional<QString> error;
    try {
        auto ensuring = bridge.invoke(command, args);
        co_await ensuring;
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    if (error)
        throw Failure(translate(QStringLiteral("preview.unableCreatePreviewDirectory"),
                                {{QStringLiteral("message"), *error}}));
    co_return joinPath(folder, QStringLiteral("track-preview.wav"));
}

QCoro::Task<QString> PreviewRenderer::renderStretch(QString path, double start, double length,
                                                    ExecutionOptions options) const {
    // An empty path is refused before any folder is created.
    if (path.isEmpty())
        throw Failure(translate(QStringLiteral("preview.inputPathRequired")));
    QCoro::Task<QString> locating = locatePreviewFile(*bridge, folders);
    const QString output = co_await locating;
    const double from = std::max(0.0, start);
    const double span = std::max(kMinimumRenderSeconds, length);
    // Seeking and the duration go before the input, so they trim the input itself. The start is
    // clamped to 0 and the span raised to at least kMinimumRenderSeconds.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-ss"), secondsArgument(from),
                     QStringLiteral("-t"), secondsArgument(span)};
    args += FfmpegRunner::inputArguments(path);
    // Video, subtitle and data streams are dropped, leaving only audio.
    args << QStringLiteral("-vn") << QStringLiteral("-sn") << QStringLiteral("-dn")
         << QStringLiteral("-af") << fadeOutFilter(span);
    args += kWavOutput;
    args << output;
    auto rendering = runner->runExpectingSuccess(args, options);
    co_await rendering;
    co_return output;
}

QCoro::Task<QString> PreviewRenderer::renderSegments(QList<SourceSegment> segments, double length,
                                                     ExecutionOptions options) const {
    // When normalizing leaves one segment, it is rendered with renderStretch. Its length is the
    // requested span, but no longer than the segment and no shorter than the minimum.
    const QList<SourceSegment> usable = normalizeSegments(segments);
    if (usable.isEmpty())
        throw Failure(translate(QStringLiteral("preview.atLeastOneValidPreviewSegment")));
    const double span = std::max(kMinimumRenderSeconds, length);
    if (usable.size() == 1) {
        const SourceSegment& only = usable.first();
        const double stretch =
            std::max(kMinimumRenderSeconds, std::min(span, only.end - only.start));
        QCoro::Task<QString> rendering =
            renderStretch(only.inputPath, only.start, stretch, options);
        co_return co_await rendering;
    }
    QCoro::Task<QString> locating = locatePreviewFile(*bridge, folders);
    const QString output = co_await locating;
    QStringList args{QStringLiteral("-y")};
    QString graph;
    // Each segment becomes its own input, trimmed with -ss and -to, and its audio is labelled in
    // input order, e.g. [0:a][1:a].
    for (qsizetype i = 0; i < usable.size(); ++i) {
        args << QStringLiteral("-ss") << secondsArgument(usable[i].start) << QStringLiteral("-to")
             << secondsArgument(usable[i].end);
        args += FfmpegRunner::inputArguments(usable[i].inputPath);
        graph += QStringLiteral("[%1:a]").arg(i);
    }
    // For two inputs the graph reads
    // "[0:a][1:a]concat=n=2:v=0:a=1[concat];[concat]afade=...[outa]". The fade is placed from the
    // span the caller passed, not from the segments' own lengths.
    graph += QStringLiteral("concat=n=%1:v=0:a=1[concat];[concat]%2[outa]")
                 .arg(usable.size())
                 .arg(fadeOutFilter(span));
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[outa]") << QStringLiteral("-vn") << QStringLiteral("-sn")
         << QStringLiteral("-dn");
    args += kWavOutput;
    args << output;
    auto rendering = runner->runExpectingSuccess(args, options);
    co_await rendering;
    co_return output;
}

} // namespace tessaly::ui
