#pragma once

#include "backend/src/audio_metadata/key_table.h"

#include <QString>

// Identifying an audio file by its content (never by its extension).
namespace tessaly::backend::audio_metadata {

// Opens the file (a failure throws tessaly::Failure with the operating
// system's text) and identifies it; an unknown content throws
// "Unknown audio file type.".
FileType detect_file_type(const QString& path);

// TagLib's file name type for a path.
QByteArray taglib_file_name(const QString& path);

} // namespace tessaly::backend::audio_metadata
