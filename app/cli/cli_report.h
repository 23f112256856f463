#pragma once

#include "ui/planning/track_planner.h"
#include "ui/sources/audio_file_entry.h"

#include "app/cli/cli_json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {
struct ExportProgress;
}

namespace tessaly::cli {

// What the export is writing, for its progress line: the book file and its
// chapter, the one track file, or the positions of the tracks being written.
QString exportProgressDetail(const ui::ExportProgress& progress);

// What an export wrote, for the summary and the JSON document.
struct ExportOutcome {
    QString folder;
    QString format;
    QString encodingPreset;
    QStringList files; // in track order
    // The playlist of a track export (none for a one-file book).
    std::optional<QString> playlist;
};

// "1:02:03.4" from an hour on, else "2:03.4".
QString formatClock(double seconds);

// One line per analysed file: name, duration, pauses, volume.
QString fileLine(const ui::AudioFileEntry& file);

// The plan as a table: number, title, start on the timeline, length, sources,
// and notes on forced cuts and tracks that ran long waiting for a pause.
QString planTable(const ui::TrackPlan& plan);

// The machine-readable document: files, total duration, tracks and, after an
// export, the folder and the written paths. Absent values are null; numbers
// keep their full precision.
JsonValue reportJson(const QList<ui::AudioFileEntry>& files, const ui::TrackPlan& plan,
                     const std::optional<ExportOutcome>& exported);

} // namespace tessaly::cli
