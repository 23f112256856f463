#pragma once

#include "backend/src/audio_metadata/metadata_records.h"

namespace TagLib::ID3v2 {
class Tag;
} // namespace TagLib::ID3v2

// Turning an ID3v2 tag into entries and pictures.
namespace tessaly::backend::audio_metadata {

// Appends the tag's entries (frames with a semantic key first, then the frames
// without one, see the .cpp) and its APIC pictures. The tag must have been read
// with raw_text_frame_factory() (id3v2_raw_frames.h).
void append_id3v2_entries(const TagLib::ID3v2::Tag& tag, int tagIndex, FileMetadata& out);

// Splits decoded text at U+0000; every piece counts, empty ones included.
QList<QString> split_at_nul(const QString& text);

} // namespace tessaly::backend::audio_metadata
