#pragma once

#include "ui/engine/job_types.h"
#include "ui/engine/process_types.h"
#include "ui/planning/track_planner.h"
#include "ui/sources/audio_file_entry.h"

#include <QCoroTask>
#include <QJsonObject>
#include <functional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class FfmpegRunner;
struct StreamInfo;

// What the overlay shows while tracks are written. Several tracks may be
// written at once; "current" is the first of them in the plan.
struct ExportProgress {
    int currentTrackNumber = 0; // 1-based position in the plan
    int totalTracks = 0;
    QString outputFolderName;
    QString outputFileName;       // of the current track
    int finishedTracks = 0;       // written whole, in any order
    QList<int> writingPositions;  // 1-based, ascending
    QStringList writingFileNames; // in the same order
    // The whole book goes into one file: "current" is the chapter being
    // encoded and nothing is kept before the file is whole.
    bool singleFile = false;
    bool operator==(const ExportProgress&) const = default;
};

// The tools an export needs, so the same body serves the window and the CLI.
struct ExportServices {
    const CommandBridge* bridge = nullptr;
    FfmpegRunner* runner = nullptr;
    // Probes a source's stream (for "Same as source" of WAV and AIFF) with the
    // job's execution options.
    std::function<QCoro::Task<StreamInfo>(QString, ExecutionOptions)> probeStream;
};

struct ExportJobInput {
    QList<PlannedTrack> tracks;
    QList<AudioFileEntry> files;
    QString titleFolder;
    QString projectTitle;
    QString formatId;
    QString presetId;
    // At most this many FFmpeg processes at once; 1 writes one track after
    // another.
    int parallelTracks = 1;
};

using ExportProgressHandler = std::function<void(const ExportProgress&)>;

// Positions as short ranges: 3, 4, 5, 7 gives "3–5, 7".
QString trackPositionRanges(const QList<int>& ascendingPositions);

// Writes every track into the title folder, up to `parallelTracks` at once,
// starting them in plan order; returns whether any track was encoded rather
// than copied. The first failing track (in plan order) ends the export: the
// tracks after it that are being written are stopped, those before it are
// finished, so the files kept are the same as when writing one at a time.
// Cancelling stops every track being written; finished tracks stay.
QCoro::Task<bool> runExportJob(ExportJobInput input, JobContext context, ExportServices services,
                               ExportProgressHandler onProgress);

} // namespace tessaly::ui
