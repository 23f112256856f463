#pragma once

#include "ui/export/formats/encoder_arguments.h"
#include "ui/planning/track_planner.h"

#include <QCoroTask>

namespace tessaly::ui {

// The argument list of the "Same as source" copy tried first for a track of
// one stretch. A PCM source (WAV, AIFF) is probed and cut at the exact sample
// in its own sample format; anything else is copied packet by packet.
QCoro::Task<QStringList> keepSourceCopyArguments(SourceSegment segment, QString formatId,
                                                 QStringList metadataArgs, QString outputPath,
                                                 SourceStreamProbe probe);

} // namespace tessaly::ui
