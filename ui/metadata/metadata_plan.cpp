/*
 * Turns a source file's metadata entries into the tag plan an exported track receives.
 * buildMetadataPlan drops blank values and recording-specific keys, checked both by semantic key
 * and by normalised original key. It also drops identities already supplied by an earlier tag, and
 * album titles when the identity brings its own album. Each remaining key is mapped to the
 * destination family's name, and entries with the same key, language and description are merged.
 * Title, album and track-number entries from the identity follow, then every picture index.
 */
#include "ui/metadata/metadata_plan.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace tessaly::ui {
namespace {

using namespace Qt::StringLiterals;

// Keys that describe the recording rather than the work: never copied.
const QSet<QString>& droppedSemanticKeys() {
    // Matched exactly and case-sensitively against semanticKey; the normalised set below is also
    // checked for every entry, with or without a semantic key.
    static const QSet<QString> keys = {
        u"AcoustId"_s,
        u"AcoustIdFingerprint"_s,
        u"AppleXid"_s,
        u"AudioFileUrl"_s,
        u"AudioSourceUrl"_s,
        u"ContentGroup"_s,
        u"DiscNumber"_s,
        u"DiscTotal"_s,
        u"EncodedBy"_s,
        u"EncoderSettings"_s,
        u"EncoderSoftware"_s,
        u"EncodingTime"_s,
        u"FileOwner"_s,
        u"Isrc"_s,
        u"Length"_s,
        u"Lyrics"_s,
        u"Movement"_s,
        u"MovementNumber"_s,
        u"MovementTotal"_s,
        u"MusicBrainzRecordingId"_s,
        u"MusicBrainzTrackId"_s,
        u"OriginalFileName"_s,
        u"Popularimeter"_s,
        u"PodcastGlobalUniqueId"_s,
        u"R128AlbumGain"_s,
        u"R128TrackGain"_s,
        u"ReplayGainAlbumGain"_s,
        u"ReplayGainAlbumPeak"_s,
        u"ReplayGainTrackGain"_s,
        u"ReplayGainTrackPeak"_s,
        u"TaggingTime"_s,
        u"SetSubtitle"_s,
        u"TrackNumber"_s,
        u"TrackSubtitle"_s,
        u"TrackTitle"_s,
        u"TrackTitleSortOrder"_s,
        u"TrackTotal"_s,
        u"UnsyncLyrics"_s,
    };
    return keys;
}

const QSet<QString>& droppedNormalisedKeys() {
    // Entries use only A-Z and 0-9, like normalisedKey's output, so "Encoded-By" and "encodedby"
    // both match ENCODEDBY.
    static const QSet<QString> keys = {
        u"ACOUSTID"_s,
        u"ACOUSTIDFINGERPRINT"_s,
        u"ACOUSTIDID"_s,
        u"APPLEXID"_s,
        u"AUDIOFILEURL"_s,
        u"AUDIOSOURCEURL"_s,
        u"BOOKMARK"_s,
        u"BOOKMARKS"_s,
        u"CHAPTER"_s,
        u"CHAPTERS"_s,
        u"CHECKSUM"_s,
        u"CUE"_s,
        u"CUESHEET"_s,
        u"DISC"_s,
        u"DISCNUMBER"_s,
        u"DISCTOTAL"_s,
        u"DURATION"_s,
        u"ENCODEDBY"_s,
        u"ENCODER"_s,
        u"ENCODERSETTINGS"_s,
        u"ENCODINGDATE"_s,
        u"ENCODINGTIME"_s,
        u"FINGERPRINT"_s,
        u"ISRC"_s,
        u"ITUNNORM"_s,
        u"LENGTH"_s,
        u"LOUDNESS"_s,
        u"LYRICS"_s,
        u"MD5"_s,
        u"MUSICBRAINZRECORDINGID"_s,
        u"MUSICBRAINZRELEASETRACKID"_s,
        u"MUSICBRAINZTRACKID"_s,
        u"MOVEMENT"_s,
        u"MOVEMENTNAME"_s,
        u"MOVEMENTNUMBER"_s,
        u"MOVEMENTTOTAL"_s,
        u"ORIGINALFILENAME"_s,
        u"PEAK"_s,
        u"PLAYCOUNT"_s,
        u"POPULARIMETER"_s,
        u"PODCASTGUID"_s,
        u"R128ALBUMGAIN"_s,
        u"R128TRACKGAIN"_s,
        u"RATING"_s,
        u"REPLAYGAINALBUMGAIN"_s,
        u"REPLAYGAINALBUMPEAK"_s,
        u"REPLAYGAINTRACKGAIN"_s,
        u"REPLAYGAINTRACKPEAK"_s,
        u"SAMPLECOUNT"_s,
        u"SEEKPOINT"_s,
        u"SEEKTABLE"_s,
        u"SETSUBTITLE"_s,
        u"TAGGINGTIME"_s,
        u"TIMEDLYRICS"_s,
        u"TIMESTAMP"_s,
        u"TOTALDISCS"_s,
        u"TOTALTRACKS"_s,
        u"TRACKNUMBER"_s,
        u"TRACKSUBTITLE"_s,
        u"TRACKTOTAL"_s,
        u"TRANSCRIPT"_s,
    };
    return keys;
}

// One destination name per family; in the table below every id3 and mp4 name is set, and only some
// vorbis names are null.
struct DestinationKeys {
    const char* id3;
    const char* vorbis; // nullptr: the custom key is used
    const char* mp4;    // UTF-8; nullptr: a freeform atom of the custom key
};

// Prepended to customKey for MP4 entries without a table name, so "TXXX:Narrator" becomes
// "----:com.apple.iTunes:NARRATOR".
const QString kFreeformPrefix = QStringLiteral("----:com.apple.iTunes:");

// The UI layer's own table of where a semantic key goes per destination.
const QHash<QString, DestinationKeys>& destinationKeys() {
    // Some semantic keys share a destination name, such as Year and RecordingDate, or Label and
    // Publisher under "TPUB" in ID3. Such entries merge into one group when their language and
    // description match. The MP4 names with "©" are not ASCII, hence fromUtf8 later.
    static const QHash<QString, DestinationKeys> table = {
        {u"AlbumArtist"_s, {"TPE2", "ALBUMARTIST", "aART"}},
        {u"AlbumArtists"_s, {"ALBUMARTISTS", "ALBUMARTISTS", "----:com.apple.iTunes:ALBUMARTISTS"}},
        {u"AlbumTitle"_s, {"TALB", "ALBUM", "©alb"}},
        {u"AlbumTitleSortOrder"_s, {"TSOA", "ALBUMSORT", "soal"}},
        {u"Arranger"_s, {"ARRANGER", nullptr, "----:com.apple.iTunes:ARRANGER"}},
        {u"Barcode"_s, {"BARCODE", "BARCODE", "----:com.apple.iTunes:BARCODE"}},
        {u"CatalogNumber"_s,
         {"CATALOGNUMBER", "CATALOGNUMBER", "----:com.apple.iTunes:CATALOGNUMBER"}},
        {u"Comment"_s, {"COMM", "COMMENT", "©cmt"}},
        {u"Composer"_s, {"TCOM", "COMPOSER", "©wrt"}},
        {u"CopyrightMessage"_s, {"TCOP", "COPYRIGHT", "cprt"}},
        {u"Description"_s, {"DESCRIPTION", "DESCRIPTION", "desc"}},
        {u"Director"_s, {"DIRECTOR", nullptr, "©dir"}},
        {u"Engineer"_s, {"ENGINEER", nullptr, "----:com.apple.iTunes:ENGINEER"}},
        {u"Genre"_s, {"TCON", "GENRE", "©gen"}},
        {u"Label"_s, {"TPUB", "LABEL", "----:com.apple.iTunes:LABEL"}},
        {u"Language"_s, {"TLAN", "LANGUAGE", "----:com.apple.iTunes:LANGUAGE"}},
        {u"License"_s, {"LICENSE", "LICENSE", "----:com.apple.iTunes:LICENSE"}},
        {u"MusicBrainzArtistId"_s,
         {"MusicBrainz Artist Id", "MUSICBRAINZ_ARTISTID",
          "----:com.apple.iTunes:MusicBrainz Artist Id"}},
        {u"MusicBrainzReleaseArtistId"_s,
         {"MusicBrainz Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID",
          "----:com.apple.iTunes:MusicBrainz Album Artist Id"}},
        {u"MusicBrainzReleaseGroupId"_s,
         {"MusicBrainz Release Group Id", "MUSICBRAINZ_RELEASEGROUPID",
          "----:com.apple.iTunes:MusicBrainz Release Group Id"}},
        {u"MusicBrainzReleaseId"_s,
         {"MusicBrainz Album Id", "MUSICBRAINZ_ALBUMID",
          "----:com.apple.iTunes:MusicBrainz Album Id"}},
        {u"MusicBrainzReleaseType"_s,
         {"MusicBrainz Album Type", "RELEASETYPE", "----:com.apple.iTunes:MusicBrainz Album Type"}},
        {u"MusicBrainzWorkId"_s,
         {"MusicBrainz Work Id", "MUSICBRAINZ_WORKID",
          "----:com.apple.iTunes:MusicBrainz Work Id"}},
        {u"OriginalReleaseDate"_s, {"TDOR", "ORIGINALDATE", "----:com.apple.iTunes:ORIGINALDATE"}},
        {u"Performer"_s, {"PERFORMER", nullptr, "----:com.apple.iTunes:PERFORMER"}},
        {u"Producer"_s, {"PRODUCER", nullptr, "----:com.apple.iTunes:PRODUCER"}},
        {u"Publisher"_s, {"TPUB", "PUBLISHER", "----:com.apple.iTunes:PUBLISHER"}},
        {u"RecordingDate"_s, {"TDRC", "DATE", "©day"}},
        {u"ReleaseDate"_s, {"TDRL", "DATE", "----:com.apple.iTunes:RELEASEDATE"}},
        {u"TrackArtist"_s, {"TPE1", "ARTIST", "©ART"}},
        {u"TrackArtists"_s, {"ARTISTS", "ARTISTS", "----:com.apple.iTunes:ARTISTS"}},
        {u"Writer"_s, {"TEXT", "WRITER", "----:com.apple.iTunes:WRITER"}},
        {u"Year"_s, {"TDRC", "DATE", "©day"}},
    };
    return table;
}

// Whitespace-only values count as blank and are skipped in both passes of buildMetadataPlan.
bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

// The comparison is case-sensitive; any format outside both sets, including an empty one, gets
// Vorbis.
DestinationFamily destinationFamily(const QString& destinationFormat) {
    static const QSet<QString> id3 = {u"mp3"_s, u"wav"_s, u"aiff"_s, u"aif"_s, u"aifc"_s};
    static const QSet<QString> mp4 = {u"m4b"_s, u"m4a"_s, u"mp4"_s};
    if (id3.contains(destinationFormat))
        return DestinationFamily::Id3;
    return mp4.contains(destinationFormat) ? DestinationFamily::Mp4 : DestinationFamily::Vorbis;
}

QString normalisedKey(const QString& originalKey) {
    const QString upper = originalKey.toUpper(); // full case mapping: ß -> SS
    QString out;
    // Only ASCII letters and digits survive, so "Album Artist" and "ALBUM_ARTIST" both give
    // "ALBUMARTIST", and a key with neither gives an empty string.
    for (QChar c : upper)
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    return out;
}

QString customKey(const QString& originalKey) {
    static const QRegularExpression prefix(u"^(TXXX|WXXX):"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression runs(u"[ -]+"_s);
    QString key = originalKey;
    key.remove(prefix);
    key = key.trimmed();
    QString kept;
    // Example: "txxx:Album  Mood-Rating" loses its prefix case-insensitively, keeps letters,
    // spaces and the hyphen, turns each run of spaces or hyphens into "_" and becomes
    // "ALBUM_MOOD_RATING". A key with nothing left gives "CUSTOM_TEXT".
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
            u == u'_' || u == u' ' || u == u'-')
            kept.append(c);
    }
    kept.replace(runs, u"_"_s);
    kept = kept.toUpper();
    return kept.isEmpty() ? u"CUSTOM_TEXT"_s : kept;
}

// Entries with the same identity count as one key when choosing the first tag that contributes it.
QString identityKey(const MetadataEntryDescriptor& entry) {
    return entry.semanticKey ? *entry.semanticKey : normalisedKey(entry.originalKey);
}

AudioMetadataPlan buildMetadataPlan(const AudioMetadataDescriptor& descriptor,
                                    const QString& sourcePath, const QString& destinationFormat,
                                    const TrackIdentity& identity) {
    const DestinationFamily family = destinationFamily(destinationFormat);
    const bool id3 = family == DestinationFamily::Id3;
    const bool mp4 = family == DestinationFamily::Mp4;
    // A blank album in the identity counts as none, so the source's album title is kept.
    std::optional<QString> album;
    if (identity.album && !identity.album->trimmed().isEmpty())
        album = identity.album->trimmed();
    const QString title = identity.title.trimmed();

    // Only the first tag that carries a key contributes that key.
    QHash<QString, int> firstTag;
    // Example: a TrackArtist in tag 0 and tag 1 keeps only tag 0's values, while several values of
    // that identity within tag 0 all pass.
    for (const MetadataEntryDescriptor& entry : descriptor.entries)
        if (!isBlank(entry.value) && !firstTag.contains(identityKey(entry)))
            firstTag.insert(identityKey(entry), entry.tagIndex);

    AudioMetadataPlan plan;
    plan.sourcePath = sourcePath;
    QHash<QString, qsizetype> groups; // group key -> index in plan.entries
    for (const MetadataEntryDescriptor& entry : descriptor.entries) {
        if (isBlank(entry.value))
            continue;
        const QString semantic = entry.semanticKey.value_or(QString());
        // Dropped when either the semantic key or the normalised original key is on a drop list.
        if ((entry.semanticKey && droppedSemanticKeys().contains(semantic)) ||
            droppedNormalisedKeys().contains(normalisedKey(entry.originalKey)))
            continue;
        // Every non-blank entry's identity was inserted above, so value() here always finds the
        // recorded tag.
        if (firstTag.value(identityKey(entry)) != entry.tagIndex)
            continue;
        // AlbumTitleSortOrder is dropped together with AlbumTitle, and the identity's album is
        // appended after the loop.
        if (album && (semantic == u"AlbumTitle" || semantic == u"AlbumTitleSortOrder"))
            continue;
        QString key;
        if (entry.semanticKey) {
            const auto cell = destinationKeys().constFind(semantic);
            if (cell != destinationKeys().constEnd()) {
                // Chooses the family's column; a null name or an unknown semantic key leaves key
                // empty for the custom-key path below.
                const char* name = id3 ? cell->id3 : mp4 ? cell->mp4 : cell->vorbis;
                if (name)
                    key = QString::fromUtf8(name);
            }
        }
        // Example: for Vorbis, an Arranger entry with original key "TXXX:Arranger" is written as
        // "ARRANGER"; for MP4, an unmapped original key "Mood" becomes
        // "----:com.apple.iTunes:MOOD".
        if (key.isEmpty())
            key =
                mp4 ? kFreeformPrefix + customKey(entry.originalKey) : customKey(entry.originalKey);
        // QChar(0) separates the three parts so "AB"+"C" and "A"+"BC" give different group keys;
        // an absent language or description groups with an empty one.
        const QString groupKey = key + QChar(0) + entry.language.value_or(QString()) + QChar(0) +
                                 entry.description.value_or(QString());
        const auto found = groups.constFind(groupKey);
        if (found != groups.constEnd()) {
            // Merged values keep first-seen order, an identical value is kept once, and the
            // group's key, language and description come from its first entry.
            QList<QString>& values = plan.entries[*found].values;
            if (!values.contains(entry.value))
                values.append(entry.value);
        } else {
            // The index is taken before the append, so it points at the new entry.
            groups.insert(groupKey, plan.entries.size());
            plan.entries.append({key, {entry.value}, entry.language, entry.description});
        }
    }

    const QString titleKey = id3 ? u"TIT2"_s : mp4 ? u"\u00A9nam"_s : u"TITLE"_s;
    const QString albumKey = id3 ? u"TALB"_s : mp4 ? u"\u00A9alb"_s : u"ALBUM"_s;
    if (!title.isEmpty())
        plan.entries.append({titleKey, {title}, std::nullopt, std::nullopt});
    if (album)
        plan.entries.append({albumKey, {*album}, std::nullopt, std::nullopt});
    // Only MP4 skips the track number when it is 0 or less; ID3 and Vorbis always receive one,
    // even 0.
    if (mp4) {
        // A one-file book has no track number of its own.
        if (identity.trackNumber > 0)
            plan.entries.append(
                {u"trkn"_s,
                 {QStringLiteral("%1/%2").arg(identity.trackNumber).arg(identity.totalTracks)},
                 {},
                 {}});
    } else if (id3) {
        // Example: track 3 of 12 gives "3/12" here and in trkn, while Vorbis gets TRACKNUMBER "3"
        // and TRACKTOTAL "12".
        plan.entries.append(
            {u"TRCK"_s,
             {QStringLiteral("%1/%2").arg(identity.trackNumber).arg(identity.totalTracks)},
             {},
             {}});
    } else {
        plan.entries.append({u"TRACKNUMBER"_s, {QString::number(identity.trackNumber)}, {}, {}});
        plan.entries.append({u"TRACKTOTAL"_s, {QString::number(identity.totalTracks)}, {}, {}});
    }
    // Every source picture is carried over by its index, with no filtering.
    for (const PictureDescriptor& picture : descriptor.pictures)
        plan.pictureIndices.append(picture.index);
    return plan;
}

} // namespace tessaly::ui
