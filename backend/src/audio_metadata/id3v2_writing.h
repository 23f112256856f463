#pragma once

#include "backend/src/audio_metadata/metadata_records.h"

namespace TagLib::ID3v2 {
class Tag;
}

// Turning plan entries and pictures into the frames of an ID3v2.3 tag.
namespace tessaly::backend::audio_metadata {

// Replaces every frame of `tag`. TagLib's downgrade to 2.3 drops TDRL and
// TMOO, cuts dates to a year and folds multiple genres into one reference
// list, so dates, 2.4-only frames and genres are written here in forms that
// 2.3 keeps (TYER/TDAT/TIME, TORY, TXXX, a NUL-separated TCON); every value
// of a UTF-16 list carries its own byte-order mark.
void fill_id3v2_tag(TagLib::ID3v2::Tag& tag, const QList<PlanEntry>& entries,
                    const QList<StoredPicture>& pictures);

} // namespace tessaly::backend::audio_metadata
