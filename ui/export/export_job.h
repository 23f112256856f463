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

// What the overlay shows while tracks are written.
struct ExportProgress {
    int currentTrackNumber = 0;
    int totalTracks = 0;
    QString outputFolderName;
    QString outputFileName;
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
};

using ExportProgressHandler = std::function<void(const ExportProgress&)>;

// Writes every track into the title folder, one after another; returns
// whether any track was encoded rather than copied. The first failing track
// ends the export; files written before it stay.
QCoro::Task<bool> runExportJob(ExportJobInput input, JobContext context, ExportServices services,
                               ExportProgressHandler onProgress);

} // namespace tessaly::ui
