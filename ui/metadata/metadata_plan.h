#pragma once

#include "ui/metadata/metadata_records.h"
#include "ui/metadata/track_identity.h"

// Which source metadata an exported track receives: descriptive entries and
// pictures of its metadata source, minus what describes the original
// recording, plus the track's own identity.
namespace tessaly::ui {

enum class DestinationFamily { Id3, Vorbis, Mp4 };

// "mp3", "wav" and "aiff" (and "aif", "aifc") write ID3v2; "m4b" (and "m4a",
// "mp4") MP4 atoms, with freeform "----:com.apple.iTunes:" atoms for keys
// without a standard atom; everything else Vorbis comments.
DestinationFamily destinationFamily(const QString& destinationFormat);

// The original key upper-cased, keeping only A-Z and 0-9.
QString normalisedKey(const QString& originalKey);
// The key a key-less entry is written under: "TXXX:Narrator" -> NARRATOR.
QString customKey(const QString& originalKey);
// The semantic key, or the normalised key when there is none.
QString identityKey(const MetadataEntryDescriptor& entry);

// Pure; never fails.
AudioMetadataPlan buildMetadataPlan(const AudioMetadataDescriptor& descriptor,
                                    const QString& sourcePath, const QString& destinationFormat,
                                    const TrackIdentity& identity);

} // namespace tessaly::ui
