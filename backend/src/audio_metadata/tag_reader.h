#pragma once

#include "backend/src/audio_metadata/metadata_records.h"

// Reading every tag and picture of one audio file into tag-type-neutral
// entries. The writer takes its pictures from here too, so both commands
// number a file's pictures the same way.
namespace tessaly::backend::audio_metadata {

// Throws tessaly::Failure with the file system's text, "Unknown audio file
// type." or a parse failure text. Changes nothing on disk.
FileMetadata read_file_metadata(const QString& path);

} // namespace tessaly::backend::audio_metadata
