#pragma once

#include "ui/planning/track_planner.h"
#include "ui/sources/audio_file_entry.h"

#include <QSet>
#include <QString>
#include <optional>

namespace tessaly::ui {

// "1h 2m 5s", "1h", "59s", "0s"; empty for none or not-a-number.
QString formatDurationText(std::optional<double> seconds);

// The texts of one audio file row.
struct AudioRowTexts {
    QString label;    // the file name
    QString subtitle; // "Analysis failed" or duration • silences • mean • max
    QString tooltip;  // stream details, empty when none are known
    bool failed = false;
};
AudioRowTexts audioRowTexts(const AudioFileEntry& entry, bool silencePending);

// The total duration of the list as a duration text, empty when unknown or 0.
QString totalDurationText(const QList<AudioFileEntry>& files);

} // namespace tessaly::ui
