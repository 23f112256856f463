#pragma once

#include "ui/engine/process_types.h"
#include "ui/planning/track_planner.h"

#include <QCoroTask>
#include <functional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class FfmpegRunner;

inline constexpr double kPreviewLengthSeconds = 10.0;
inline constexpr double kMinimumRenderSeconds = 0.5;

// "afade=t=out:st=…:d=…": a 1 s fade-out, or the whole render when shorter.
QString fadeOutFilter(double renderLength);

// The first `length` seconds of a track's segments.
QList<SourceSegment> firstSecondsOfTrack(const QList<SourceSegment>& segments, double length);

// The last `length` seconds of a track's segments.
QList<SourceSegment> lastSecondsOfTrack(const QList<SourceSegment>& segments, double length);

// What the cut preview plays across the cut before `track`: the end of the
// previous track, then the start of this one. Pieces of one file that meet
// at the cut become one stretch, so the render has no seam of its own.
inline constexpr double kCutPreviewBeforeSeconds = 4.0;
inline constexpr double kCutPreviewAfterSeconds = 4.0;
QList<SourceSegment> cutPreviewSegments(const PlannedTrack& previous, const PlannedTrack& track);

// Where the temporary folder is looked up; injectable so a missing one can be
// tested. Each returns the folder or throws Failure.
struct PreviewFolders {
    std::function<QString()> temporaryFolder;
    std::function<QString()> cacheFolder;
    static PreviewFolders system();
};

// "<temp>/tessaly-<uid>/track-preview.wav", creating the folder with mode
// 0700 (a private folder of the user's own in the shared temporary folder).
QCoro::Task<QString> locatePreviewFile(const CommandBridge& bridge, PreviewFolders folders);

struct PreviewRenderer {
    const CommandBridge* bridge = nullptr;
    FfmpegRunner* runner = nullptr;
    PreviewFolders folders = PreviewFolders::system();

    // A stretch of one file as 16-bit WAV with a fade-out; returns its path.
    QCoro::Task<QString> renderStretch(QString path, double start, double length,
                                       ExecutionOptions options) const;
    // The first `length` seconds of a track (segments already cut to it).
    QCoro::Task<QString> renderSegments(QList<SourceSegment> segments, double length,
                                        ExecutionOptions options) const;
};

} // namespace tessaly::ui
