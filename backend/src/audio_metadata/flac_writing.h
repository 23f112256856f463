#pragma once

#include "backend/src/audio_metadata/metadata_records.h"
#include "backend/src/audio_metadata/vorbis_blocks.h"

// Writing Vorbis comments and pictures into the metadata blocks of a FLAC file.
namespace tessaly::backend::audio_metadata {

// FLAC PICTURE block bodies (also the content of Ogg's
// METADATA_BLOCK_PICTURE), each Icon or OtherIcon replacing an earlier one of
// its type. Throws tessaly::Failure when a picture's size cannot be read.
QList<QByteArray> flac_picture_blocks(const QList<StoredPicture>& pictures);

// Replaces the comment and picture blocks of the FLAC file at `path` by
// `fields` and `pictures`; other blocks keep their order. When the new blocks
// fit in the room of the old ones, they are written in place and padding
// fills the rest; otherwise the file is rewritten beside itself, the audio
// streamed a block at a time, and the old padding moves to the end.
void save_flac(const QString& path, const QList<VorbisField>& fields,
               const QList<QByteArray>& pictures);

} // namespace tessaly::backend::audio_metadata
