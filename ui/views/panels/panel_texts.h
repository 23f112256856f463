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
    QString subtitle; // "Analysis failed" or duration • chapters • silences • mean • max
    QString tooltip;  // stream details, empty when none are known
    bool failed = false;
};
AudioRowTexts audioRowTexts(const AudioFileEntry& entry, bool silencePending);

// The texts of one track row: where the track comes from, whether it ran
// long waiting for a pause, whether the user moved its cut.
struct TrackRowTexts {
    QString subtitle;    // "10m 12s • book.mp3 10:00–20:12", "+1" for more files
    QString leadingMark; // "⚠" on a track that ran long
    QString tooltip;     // every source stretch, the hint, "Cut moved"
};
TrackRowTexts trackRowTexts(const PlannedTrack& track, const TrackReview& review, bool cutMoved,
                            double silenceMinDurationSeconds);

// "1:02:03" from an hour on, else "2:03".
QString wholeSecondsClockText(double seconds);

// The total duration of the list as a duration text, empty when unknown or 0.
QString totalDurationText(const QList<AudioFileEntry>& files);

} // namespace tessaly::ui
