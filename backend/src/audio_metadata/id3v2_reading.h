#pragma once

#include "backend/src/audio_metadata/metadata_records.h"

namespace TagLib::ID3v2 {
class FrameFactory;
class Tag;
} // namespace TagLib::ID3v2

// Turning an ID3v2 tag into entries and pictures.
namespace tessaly::backend::audio_metadata {

// A frame factory that leaves text frames (T***) and WXXX unparsed, so that
// Tessaly splits their values itself: TagLib drops empty pieces and misreads a
// TXXX with an empty description.
const TagLib::ID3v2::FrameFactory* raw_text_frame_factory();

// Appends the tag's entries (frames with a semantic key first, then the frames
// without one, see the .cpp) and its APIC pictures. The tag must have been read
// with raw_text_frame_factory().
void append_id3v2_entries(const TagLib::ID3v2::Tag& tag, int tagIndex, FileMetadata& out);

// Splits decoded text at U+0000; every piece counts, empty ones included.
QList<QString> split_at_nul(const QString& text);

} // namespace tessaly::backend::audio_metadata
