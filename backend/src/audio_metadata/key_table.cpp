/*
 * Maps Tessaly's semantic key names to the native keys of each tag format and back. kKeyTable
 * holds one row per semantic key with a cell per format, reached through column(); a null cell
 * means that format has no key for it. RIFF INFO and AIFF text use their own short pair lists
 * instead, chosen by pair_list(). native_key() looks up the exact semantic name, semantic_key()
 * looks up a native key with ASCII letters folded, and both take the first match in table order.
 * Smaller helpers name tag types and picture types, pick a default tag type per file type and
 * normalise picture MIME types.
 */
#include "backend/src/audio_metadata/key_table.h"

#include <QStringList>
#include <array>

namespace tessaly::backend::audio_metadata {
namespace {

// Several rows share a native key: TRCK for TrackNumber and TrackTotal, TPUB for Publisher and
// Label, TEXT for Writer and Lyricist, "©lyr" for Lyrics and UnsyncLyrics, "Year" in one column
// for RecordingDate and Year. semantic_key() returns the earlier row, so "TRCK" maps back to
// TrackNumber, and moving rows changes these results. Some ID3v2 cells, such as "ALBUMARTISTS" or
// "Acoustid Id", are longer than four characters and are not in is_id3v2_frame_id's list.
constexpr KeyRow kKeyTable[] = {
    {"AlbumTitle", "TALB", "ALBUM", "Album", "©alb"},
    {"SetSubtitle", "TSST", "DISCSUBTITLE", "DiscSubtitle", "----:com.apple.iTunes:DISCSUBTITLE"},
    {"ShowName", nullptr, nullptr, nullptr, "tvsh"},
    {"ContentGroup", "TIT1", "GROUPING", "Grouping", "©grp"},
    {"TrackTitle", "TIT2", "TITLE", "Title", "©nam"},
    {"TrackSubtitle", "TIT3", "SUBTITLE", "Subtitle", "----:com.apple.iTunes:SUBTITLE"},
    {"OriginalAlbumTitle", "TOAL", nullptr, nullptr, nullptr},
    {"OriginalArtist", "TOPE", nullptr, nullptr, nullptr},
    {"OriginalLyricist", "TOLY", nullptr, nullptr, nullptr},
    {"AlbumTitleSortOrder", "TSOA", "ALBUMSORT", "ALBUMSORT", "soal"},
    {"AlbumArtistSortOrder", "TSO2", "ALBUMARTISTSORT", "ALBUMARTISTSORT", "soaa"},
    {"TrackTitleSortOrder", "TSOT", "TITLESORT", "TITLESORT", "sonm"},
    {"TrackArtistSortOrder", "TSOP", "ARTISTSORT", "ARTISTSORT", "soar"},
    {"ShowNameSortOrder", nullptr, nullptr, nullptr, "sosn"},
    {"ComposerSortOrder", "TSOC", nullptr, nullptr, "soco"},
    {"AlbumArtist", "TPE2", "ALBUMARTIST", "Album Artist", "aART"},
    {"AlbumArtists", "ALBUMARTISTS", "ALBUMARTISTS", "ALBUMARTISTS",
     "----:com.apple.iTunes:ALBUMARTISTS"},
    {"TrackArtist", "TPE1", "ARTIST", "Artist", "©ART"},
    {"TrackArtists", "ARTISTS", "ARTISTS", "Artists", "----:com.apple.iTunes:ARTISTS"},
    {"Arranger", nullptr, "ARRANGER", "Arranger", nullptr},
    {"Writer", "TEXT", "AUTHOR", "Writer", nullptr},
    {"Composer", "TCOM", "COMPOSER", "Composer", "©wrt"},
    {"Conductor", "TPE3", "CONDUCTOR", "Conductor", "----:com.apple.iTunes:CONDUCTOR"},
    {"Director", "DIRECTOR", "DIRECTOR", "Director", "©dir"},
    {"Engineer", nullptr, "ENGINEER", "Engineer", "----:com.apple.iTunes:ENGINEER"},
    {"Lyricist", "TEXT", "LYRICIST", "Lyricist", "----:com.apple.iTunes:LYRICIST"},
    {"MixDj", nullptr, "DJMIXER", "DjMixer", "----:com.apple.iTunes:DJMIXER"},
    {"MixEngineer", nullptr, "MIXER", "Mixer", "----:com.apple.iTunes:MIXER"},
    {"Performer", nullptr, "PERFORMER", "Performer", nullptr},
    {"Producer", nullptr, "PRODUCER", "Producer", "----:com.apple.iTunes:PRODUCER"},
    {"Publisher", "TPUB", "PUBLISHER", nullptr, nullptr},
    {"Label", "TPUB", "LABEL", "Label", "----:com.apple.iTunes:LABEL"},
    {"InternetRadioStationName", "TRSN", nullptr, nullptr, nullptr},
    {"InternetRadioStationOwner", "TRSO", nullptr, nullptr, nullptr},
    {"Remixer", "TPE4", "REMIXER", "MixArtist", "----:com.apple.iTunes:REMIXER"},
    {"DiscNumber", "TPOS", "DISCNUMBER", "Disc", "disk"},
    {"DiscTotal", "TPOS", "DISCTOTAL", "Disc", "disk"},
    {"TrackNumber", "TRCK", "TRACKNUMBER", "Track", "trkn"},
    {"TrackTotal", "TRCK", "TRACKTOTAL", "Track", "trkn"},
    {"Popularimeter", "POPM", "RATING", nullptr, "rate"},
    {"ParentalAdvisory", "ITUNESADVISORY", nullptr, nullptr, "rtng"},
    {"RecordingDate", "TDRC", "DATE", "Year", "©day"},
    {"Year", nullptr, "YEAR", "Year", nullptr},
    {"ReleaseDate", "TDRL", "RELEASEDATE", "RELEASEDATE", "----:com.apple.iTunes:RELEASEDATE"},
    {"OriginalReleaseDate", "TDOR", "ORIGINALDATE", "ORIGINALYEAR",
     "----:com.apple.iTunes:ORIGINALDATE"},
    {"Isrc", "TSRC", "ISRC", "ISRC", "----:com.apple.iTunes:ISRC"},
    {"Barcode", "BARCODE", "BARCODE", "Barcode", "----:com.apple.iTunes:BARCODE"},
    {"AcoustId", "Acoustid Id", "ACOUSTID_ID", "ACOUSTID_ID", "----:com.apple.iTunes:Acoustid Id"},
    {"AcoustIdFingerprint", "Acoustid Fingerprint", "ACOUSTID_FINGERPRINT", "ACOUSTID_FINGERPRINT",
     "----:com.apple.iTunes:Acoustid Fingerprint"},
    {"CatalogNumber", "CATALOGNUMBER", "CATALOGNUMBER", "CatalogNumber",
     "----:com.apple.iTunes:CATALOGNUMBER"},
    {"Work", "WORK", "WORK", "WORKTITLE", "©wrk"},
    {"Movement", "MVNM", "MOVEMENTNAME", "MOVEMENTNAME", "©mvn"},
    {"MovementNumber", "MVIN", "MOVEMENT", "MOVEMENT", "©mvi"},
    {"MovementTotal", "MVIN", "MOVEMENTTOTAL", "MOVEMENTTOTAL", "©mvc"},
    {"ReleaseCountry", "MusicBrainz Album Release Country", "RELEASECOUNTRY", "RELEASECOUNTRY",
     "----:com.apple.iTunes:MusicBrainz Album Release Country"},
    {"MusicBrainzRecordingId", nullptr, "MUSICBRAINZ_TRACKID", "MUSICBRAINZ_TRACKID",
     "----:com.apple.iTunes:MusicBrainz Track Id"},
    {"MusicBrainzTrackId", "MusicBrainz Release Track Id", "MUSICBRAINZ_RELEASETRACKID",
     "MUSICBRAINZ_RELEASETRACKID", "----:com.apple.iTunes:MusicBrainz Release Track Id"},
    {"MusicBrainzReleaseId", "MusicBrainz Album Id", "MUSICBRAINZ_ALBUMID", "MUSICBRAINZ_ALBUMID",
     "----:com.apple.iTunes:MusicBrainz Album Id"},
    {"MusicBrainzReleaseGroupId", "MusicBrainz Release Group Id", "MUSICBRAINZ_RELEASEGROUPID",
     "MUSICBRAINZ_RELEASEGROUPID", "----:com.apple.iTunes:MusicBrainz Release Group Id"},
    {"MusicBrainzArtistId", "MusicBrainz Artist Id", "MUSICBRAINZ_ARTISTID", "MUSICBRAINZ_ARTISTID",
     "----:com.apple.iTunes:MusicBrainz Artist Id"},
    {"MusicBrainzReleaseArtistId", "MusicBrainz Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID",
     "MUSICBRAINZ_ALBUMARTISTID", "----:com.apple.iTunes:MusicBrainz Album Artist Id"},
    {"MusicBrainzWorkId", "MusicBrainz Work Id", "MUSICBRAINZ_WORKID", "MUSICBRAINZ_WORKID",
     "----:com.apple.iTunes:MusicBrainz Work Id"},
    {"MusicBrainzReleaseType", "MusicBrainz Album Type", "RELEASETYPE", "MUSICBRAINZ_ALBUMTYPE",
     "----:com.apple.iTunes:MusicBrainz Album Type"},
    {"FlagCompilation", "TCMP", "COMPILATION", "Compilation", "cpil"},
    {"FlagPodcast", "PCST", nullptr, nullptr, "pcst"},
    {"FileOwner", "TOWN", nullptr, nullptr, nullptr},
    {"TaggingTime", "TDTG", nullptr, nullptr, nullptr},
    {"Length", "TLEN", nullptr, nullptr, nullptr},
    {"OriginalFileName", "TOFN", nullptr, nullptr, nullptr},
    {"OriginalMediaType", "TMED", "MEDIA", "Media", "----:com.apple.iTunes:MEDIA"},
    {"EncodedBy", "TENC", "ENCODEDBY", "EncodedBy", "©enc"},
    {"EncoderSoftware", "TSSE", "ENCODER", nullptr, "©too"},
    {"EncoderSettings", "TSSE", "ENCODING", nullptr, nullptr},
    {"EncodingTime", "TDEN", nullptr, nullptr, nullptr},
    {"ReplayGainAlbumGain", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_GAIN",
     "REPLAYGAIN_ALBUM_GAIN", "----:com.apple.iTunes:replaygain_album_gain"},
    {"ReplayGainAlbumPeak", "REPLAYGAIN_ALBUM_PEAK", "REPLAYGAIN_ALBUM_PEAK",
     "REPLAYGAIN_ALBUM_PEAK", "----:com.apple.iTunes:replaygain_album_peak"},
    {"ReplayGainTrackGain", "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_GAIN",
     "REPLAYGAIN_TRACK_GAIN", "----:com.apple.iTunes:replaygain_track_gain"},
    {"ReplayGainTrackPeak", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_TRACK_PEAK",
     "REPLAYGAIN_TRACK_PEAK", "----:com.apple.iTunes:replaygain_track_peak"},
    {"R128TrackGain", nullptr, "R128_TRACK_GAIN", nullptr, nullptr},
    {"R128AlbumGain", nullptr, "R128_ALBUM_GAIN", nullptr, nullptr},
    {"AudioFileUrl", "WOAF", nullptr, nullptr, nullptr},
    {"AudioSourceUrl", "WOAS", nullptr, nullptr, nullptr},
    {"CommercialInformationUrl", "WCOM", nullptr, nullptr, nullptr},
    {"CopyrightUrl", "WCOP", nullptr, nullptr, nullptr},
    {"TrackArtistUrl", "WOAR", nullptr, nullptr, nullptr},
    {"RadioStationUrl", "WORS", nullptr, nullptr, nullptr},
    {"PaymentUrl", "WPAY", nullptr, nullptr, nullptr},
    {"PublisherUrl", "WPUB", nullptr, nullptr, nullptr},
    {"Genre", "TCON", "GENRE", "Genre", "©gen"},
    {"InitialKey", "TKEY", "INITIALKEY", nullptr, "----:com.apple.iTunes:initialkey"},
    {"Color", "COLOR", "COLOR", "Color", "----:com.apple.iTunes:COLOR"},
    {"Mood", "TMOO", "MOOD", "Mood", "----:com.apple.iTunes:MOOD"},
    {"Bpm", nullptr, "BPM", nullptr, "----:com.apple.iTunes:BPM"},
    {"IntegerBpm", "TBPM", nullptr, nullptr, "tmpo"},
    {"CopyrightMessage", "TCOP", "COPYRIGHT", "Copyright", "cprt"},
    {"License", nullptr, "LICENSE", nullptr, "----:com.apple.iTunes:LICENSE"},
    {"PodcastDescription", "TDES", nullptr, nullptr, "ldes"},
    {"PodcastSeriesCategory", "TCAT", nullptr, nullptr, "catg"},
    {"PodcastUrl", "WFED", nullptr, nullptr, "purl"},
    {"PodcastGlobalUniqueId", "TGID", nullptr, nullptr, "egid"},
    {"PodcastKeywords", "TKWD", nullptr, nullptr, "keyw"},
    {"Comment", "COMM", "COMMENT", "Comment", "©cmt"},
    {"Description", nullptr, "DESCRIPTION", nullptr, "desc"},
    {"Language", "TLAN", "LANGUAGE", "language", "----:com.apple.iTunes:LANGUAGE"},
    {"Script", nullptr, "SCRIPT", "Script", "----:com.apple.iTunes:SCRIPT"},
    {"Lyrics", nullptr, "LYRICS", "Lyrics", "©lyr"},
    {"UnsyncLyrics", "USLT", "UNSYNCEDLYRICS", "UnsyncedLyrics", "©lyr"},
    {"AppleXid", nullptr, nullptr, nullptr, "xid "},
    {"AppleId3v2ContentGroup", "GRP1", nullptr, nullptr, nullptr},
};
// Pins the row count at 109; adding or removing a row means updating this number.
static_assert(std::size(kKeyTable) == 109);

// Every semantic name here is also a kKeyTable row, so is_semantic_key() accepts it. Lookups take
// the first matching pair.
constexpr NativeKeyPair kRiffInfoKeys[] = {
    {"AlbumTitle", "IPRD"},        {"TrackTitle", "INAM"},
    {"TrackArtist", "IART"},       {"Writer", "IWRI"},
    {"Composer", "IMUS"},          {"Producer", "IPRO"},
    {"TrackNumber", "IPRT"},       {"TrackTotal", "IFRM"},
    {"Popularimeter", "IRTD"},     {"RecordingDate", "ICRD"},
    {"ReleaseCountry", "ICNT"},    {"Length", "TLEN"},
    {"OriginalMediaType", "ISRF"}, {"EncodedBy", "ITCH"},
    {"EncoderSoftware", "ISFT"},   {"Genre", "IGNR"},
    {"CopyrightMessage", "ICOP"},  {"Comment", "ICMT"},
    {"Language", "ILNG"},
};

// A chunk id with no pair here gets no semantic key from semantic_key().
constexpr NativeKeyPair kAiffTextKeys[] = {
    {"TrackTitle", "NAME"},
    {"TrackArtist", "AUTH"},
    {"CopyrightMessage", "(c) "},
    {"Comment", "COMM"},
};

// Indexed by picture type code, 0 to 20; picture_type_name() relies on this order, so entries must
// not be reordered.
constexpr std::array<const char*, 21> kPictureTypes = {
    "Other",
    "Icon",
    "OtherIcon",
    "CoverFront",
    "CoverBack",
    "Leaflet",
    "Media",
    "LeadArtist",
    "Artist",
    "Conductor",
    "Band",
    "Composer",
    "Lyricist",
    "RecordingLocation",
    "DuringRecording",
    "DuringPerformance",
    "ScreenCapture",
    "BrightFish",
    "Illustration",
    "BandLogo",
    "PublisherLogo",
};

// Tag types with no column in the table, such as Id3v1, give nullptr, so native_key() and
// semantic_key() find nothing for them.
const char* column(const KeyRow& row, TagType type) {
    switch (type) {
    case TagType::Id3v2:
        return row.id3v2;
    case TagType::VorbisComments:
        return row.vorbis;
    case TagType::Ape:
        return row.ape;
    case TagType::Mp4Ilst:
        return row.mp4;
    default:
        return nullptr;
    }
}

// Only RiffInfo and AiffText have pair lists; any other type gets an empty span.
std::span<const NativeKeyPair> pair_list(TagType type) {
    if (type == TagType::RiffInfo)
        return riff_info_keys();
    if (type == TagType::AiffText)
        return aiff_text_keys();
    return {};
}

} // namespace

// A value outside the listed enumerators falls through to an empty name.
QString tag_type_name(TagType type) {
    switch (type) {
    case TagType::Ape:
        return QStringLiteral("Ape");
    case TagType::Id3v1:
        return QStringLiteral("Id3v1");
    case TagType::Id3v2:
        return QStringLiteral("Id3v2");
    case TagType::Mp4Ilst:
        return QStringLiteral("Mp4Ilst");
    case TagType::VorbisComments:
        return QStringLiteral("VorbisComments");
    case TagType::RiffInfo:
        return QStringLiteral("RiffInfo");
    case TagType::AiffText:
        return QStringLiteral("AiffText");
    }
    return {};
}

// Any file type not listed here, including those with no better choice, falls back to ID3v2.
TagType primary_tag_type(FileType type) {
    switch (type) {
    case FileType::Ape:
    case FileType::Musepack:
    case FileType::WavPack:
        return TagType::Ape;
    case FileType::Flac:
    case FileType::OggOpus:
    case FileType::OggVorbis:
    case FileType::OggSpeex:
        return TagType::VorbisComments;
    case FileType::Mp4:
        return TagType::Mp4Ilst;
    default:
        return TagType::Id3v2;
    }
}

std::span<const KeyRow> key_table() {
    return kKeyTable;
}
std::span<const NativeKeyPair> riff_info_keys() {
    return kRiffInfoKeys;
}
std::span<const NativeKeyPair> aiff_text_keys() {
    return kAiffTextKeys;
}

// The semantic name must match exactly, case included. For example, (Id3v2, "TrackTotal") gives
// "TRCK", (Ape, "Publisher") gives nothing because its cell is null, and an unknown name also
// gives nothing.
std::optional<QString> native_key(TagType type, const QString& semantic) {
    if (type == TagType::RiffInfo || type == TagType::AiffText) {
        for (const auto& pair : pair_list(type))
            if (semantic == QLatin1String(pair.semantic))
                return QString::fromUtf8(pair.native);
        return std::nullopt;
    }
    for (const auto& row : kKeyTable) {
        if (semantic == QLatin1String(row.semantic)) {
            const char* cell = column(row, type);
            // The search stops at the first row with this name; a known key with no cell in this
            // format is reported like an unknown one.
            return cell ? std::optional(QString::fromUtf8(cell)) : std::nullopt;
        }
    }
    return std::nullopt;
}

// The reverse of native_key(): the first row or pair whose cell folds to the same text wins. For
// example, (VorbisComments, "tracktotal") gives TrackTotal, and (Ape, "year") gives RecordingDate
// because that row comes before Year.
std::optional<QString> semantic_key(TagType type, const QString& native) {
    // Only ASCII letters are folded: "©ART" must not match "©art" through
    // some other rule, and ß must stay ß.
    auto fold = [](const QString& text) {
        QString out = text;
        for (QChar& c : out)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        return out;
    };
    // The wanted key is folded once, and each cell is folded as it is compared.
    const QString wanted = fold(native);
    if (type == TagType::RiffInfo || type == TagType::AiffText) {
        for (const auto& pair : pair_list(type))
            if (fold(QString::fromUtf8(pair.native)) == wanted)
                return QString::fromLatin1(pair.semantic);
        return std::nullopt;
    }
    for (const auto& row : kKeyTable) {
        const char* cell = column(row, type);
        if (cell && fold(QString::fromUtf8(cell)) == wanted)
            return QString::fromLatin1(row.semantic);
    }
    return std::nullopt;
}

bool is_id3v2_frame_id(const QString& key) {
    using namespace Qt::StringLiterals;
    // Built once, on first call, through a function-local static.
    static const QStringList ids = {
        u"TALB"_s, u"TSST"_s, u"TIT1"_s, u"TIT2"_s, u"TIT3"_s, u"TOAL"_s, u"TOPE"_s, u"TOLY"_s,
        u"TSOA"_s, u"TSO2"_s, u"TSOT"_s, u"TSOP"_s, u"TSOC"_s, u"TPE2"_s, u"TPE1"_s, u"TEXT"_s,
        u"TCOM"_s, u"TPE3"_s, u"TPUB"_s, u"TRSN"_s, u"TRSO"_s, u"TPE4"_s, u"TPOS"_s, u"TRCK"_s,
        u"POPM"_s, u"TDRC"_s, u"TDRL"_s, u"TDOR"_s, u"TSRC"_s, u"MVNM"_s, u"MVIN"_s, u"TCMP"_s,
        u"PCST"_s, u"TOWN"_s, u"TDTG"_s, u"TLEN"_s, u"TOFN"_s, u"TMED"_s, u"TENC"_s, u"TSSE"_s,
        u"TDEN"_s, u"WOAF"_s, u"WOAS"_s, u"WCOM"_s, u"WCOP"_s, u"WOAR"_s, u"WORS"_s, u"WPAY"_s,
        u"WPUB"_s, u"TCON"_s, u"TKEY"_s, u"TMOO"_s, u"TBPM"_s, u"TCOP"_s, u"TDES"_s, u"TCAT"_s,
        u"WFED"_s, u"TGID"_s, u"TKWD"_s, u"COMM"_s, u"TLAN"_s, u"USLT"_s, u"GRP1"_s,
    };
    // Qt's case-insensitive compare, so "talb" is accepted as well as "TALB".
    return ids.contains(key, Qt::CaseInsensitive);
}

// Exact, case-sensitive match against kKeyTable only.
bool is_semantic_key(const QString& semantic) {
    for (const auto& row : kKeyTable)
        if (semantic == QLatin1String(row.semantic))
            return true;
    return false;
}

QString picture_type_name(int code) {
    // For example, 3 gives "CoverFront", while 21 or -1 gives "Undefined(21)" or "Undefined(-1)".
    if (code >= 0 && code < int(kPictureTypes.size()))
        return QString::fromLatin1(kPictureTypes[size_t(code)]);
    return QStringLiteral("Undefined(%1)").arg(code);
}

// Only an empty string gives nothing; a string of spaces goes on and comes back unchanged.
std::optional<QString> picture_mime_name(const QString& stored) {
    if (stored.isEmpty())
        return std::nullopt;
    const QString lower = stored.trimmed().toLower();
    // "image/jpg" and " IMAGE/JPEG " both become "image/jpeg".
    if (lower == u"image/jpeg" || lower == u"image/jpg")
        return QStringLiteral("image/jpeg");
    for (const char* known : {"image/png", "image/tiff", "image/bmp", "image/gif"})
        if (lower == QLatin1String(known))
            return lower;
    // Any other type comes back as stored, untrimmed and with its case.
    return stored;
}

} // namespace tessaly::backend::audio_metadata
