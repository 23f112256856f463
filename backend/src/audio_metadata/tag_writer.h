#pragma once

#include "backend/src/audio_metadata/metadata_records.h"

// Writing a metadata plan into an exported track: exactly one tag of the type
// that suits the format, holding only what the plan says.
namespace tessaly::backend::audio_metadata {

// Throws tessaly::Failure with one of Tessaly's texts or the file system's.
// The work happens on a copy beside the destination that replaces it only
// when everything succeeded: a failed write leaves the destination as it was.
void write_file_metadata(const QString& destinationPath, const QString& destinationFormat,
                         const MetadataPlan& plan);

} // namespace tessaly::backend::audio_metadata
