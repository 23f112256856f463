#pragma once

#include <QString>
#include <optional>
#include <span>

// The fixed vocabulary of Tessaly's metadata: tag types, file types, the
// semantic keys with their native key in every tag type, picture type and MIME
// names. Reader, writer and the UI layer's plan all speak these names.
namespace tessaly::backend::audio_metadata {

enum class TagType { Ape, Id3v1, Id3v2, Mp4Ilst, VorbisComments, RiffInfo, AiffText };

enum class FileType {
    Aac,
    Aiff,
    Ape,
    Flac,
    Mpeg,
    Mp4,
    Musepack,
    OggOpus,
    OggVorbis,
    OggSpeex,
    Wav,
    WavPack,
};

// "Ape", "Id3v1", "Id3v2", "Mp4Ilst", "VorbisComments", "RiffInfo", "AiffText".
QString tag_type_name(TagType type);
// The tag type listed first when a file holds several.
TagType primary_tag_type(FileType type);

// One semantic key and its native key per tag type (nullptr: none). MP4
// freeform atoms are written out as "----:com.apple.iTunes:NAME".
struct KeyRow {
    const char* semantic;
    const char* id3v2;
    const char* vorbis;
    const char* ape;
    const char* mp4;
};

// The 109 semantic keys in vocabulary order.
std::span<const KeyRow> key_table();

struct NativeKeyPair {
    const char* semantic;
    const char* native;
};
std::span<const NativeKeyPair> riff_info_keys();
std::span<const NativeKeyPair> aiff_text_keys();

// The native key of a semantic key in a tag type, or none.
std::optional<QString> native_key(TagType type, const QString& semantic);
// The semantic key of a native key, compared ignoring ASCII case; ID3v1 has no
// native keys. A native key shared by two semantic keys gives the first row.
std::optional<QString> semantic_key(TagType type, const QString& native);
bool is_semantic_key(const QString& semantic);

// True for the ID3v2 cells that are real frame ids (TIT2, COMM, WOAR, ...);
// the other cells (BARCODE, "MusicBrainz Album Id", WORK, ...) are TXXX
// descriptions.
bool is_id3v2_frame_id(const QString& key);

// ID3v2 attached-picture type names ("CoverFront"; "Undefined(42)" past 20).
QString picture_type_name(int code);
// The canonical name of a stored MIME type: the five known image types in
// lower case ("image/jpg" counts as JPEG), any other text as stored, none
// when empty.
std::optional<QString> picture_mime_name(const QString& stored);

} // namespace tessaly::backend::audio_metadata
