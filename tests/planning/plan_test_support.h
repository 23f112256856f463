/*
 * Helpers that build measured `AudioFileEntry` values and silence intervals for the planning
 * tests.
 */
#pragma once

#include "ui/sources/audio_file_entry.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessaly::ui::test {

// A measured source file for planning, with its pauses and edge silences.
inline AudioFileEntry file(const QString& path, std::optional<double> duration,
                           QList<SilenceInterval> pauses = {}, std::optional<double> leading = {},
                           std::optional<double> trailing = {}) {
    AudioFileEntry entry;
    // The id is derived from the path, so entries with distinct paths get distinct ids.
    entry.id = "id-" + path;
    entry.path = path;
    entry.duration = duration;
    entry.silenceIntervals = std::move(pauses);
    entry.leadingSilenceDurationSeconds = leading;
    entry.trailingSilenceDurationSeconds = trailing;
    return entry;
}

inline SilenceInterval pause(double start, double end) {
    // The third field is the length, so pause(31, 32) gives {31, 32, 1}.
    return {start, end, end - start};
}

} // namespace tessaly::ui::test
