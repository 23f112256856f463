#pragma once

#include "ui/sources/audio_file_entry.h"

#include <QList>
#include <QString>

namespace tessaly::ui {

// The chapter marks FFmpeg lists when it describes an input without an output
// ("Chapter #0:1: start 4.000000, end 9.000000", then an optional "title"
// metadata line), in the order listed. MP4/M4B chapters, Matroska chapters,
// ID3 CHAP frames and Vorbis CHAPTERxx comments all arrive this way. Marks with
// times that are not numbers are skipped; never fails.
QList<SourceChapter> parseProbeChapters(const QString& text);

} // namespace tessaly::ui
