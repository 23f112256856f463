#pragma once

#include "backend/src/audio_metadata/metadata_records.h"

namespace tessaly::backend::audio_metadata {

// Replaces every item of the MP4 file's tag by the plan's entries (standard
// atoms such as "©nam" and "trkn", or freeform "----:com.apple.iTunes:NAME"
// atoms) and its pictures as `covr`. Works on the file in place: the caller
// hands it a working copy. Throws tessaly::Failure.
void save_mp4(const QString& path, const QList<PlanEntry>& entries,
              const QList<StoredPicture>& pictures);

} // namespace tessaly::backend::audio_metadata
