#pragma once

#include "ui/planning/track_planner.h"

#include <QList>
#include <QStringList>

namespace tessaly::ui {

// The tracks of a timeline cut at its files' chapter marks, before numbering.
struct ChapterTracks {
    QList<QList<SourceSegment>> segments; // one segment per track
    QStringList names;                    // the chapter's name, empty for none
    QList<TrackReview> reviews;           // timeline start and end of each
};

// Every chapter becomes a track, files in timeline order; a file without
// chapters is one track. A chapter runs from its start to the next chapter's
// start (the last to the file's end), so audio before the first mark joins
// the first chapter and no audio between marks is lost. Marks at or past the
// file's end are dropped; of marks that start together the later-listed one
// names the track.
ChapterTracks planAtChapterMarks(const SourceTimeline& timeline);

} // namespace tessaly::ui
