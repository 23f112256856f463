/*
 * Reads every tag of one audio file into a FileMetadata. read_file_metadata picks a reader by the
 * detected file type, and each reader visits the file's tags in a fixed order, numbering them from
 * 0 as it goes. Each entry and picture carries the index of the tag it came from. The append_
 * helpers turn one tag's items into entries, use semantic_key to find each native key's semantic
 * key, and send cover images to pictures. FLAC, WAV and AIFF also go through parsers of their own
 * next to TagLib, and each TagLib file is opened read-only over a stream without reading its audio
 * properties.
 */
#include "backend/src/audio_metadata/tag_reader.h"

#include "backend/src/audio_metadata/file_type.h"
#include "backend/src/audio_metadata/id3v2_raw_frames.h"
#include "backend/src/audio_metadata/id3v2_reading.h"
#include "backend/src/audio_metadata/iff_chunks.h"
#include "backend/src/audio_metadata/taglib_text.h"
#include "backend/src/audio_metadata/vorbis_blocks.h"
#include "core/failure.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

namespace tessaly::backend::audio_metadata {
namespace {

Failure parse_failure() {
    return Failure(QStringLiteral("Could not read the tags of the file."));
}

void open_for_reading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(file.errorString());
}

// A block that TagLib cannot parse is skipped silently.
void append_picture(const QByteArray& block, int tagIndex, FileMetadata& out) {
    TagLib::FLAC::Picture picture;
    if (!picture.parse(TagLib::ByteVector(block.constData(), uint(block.size()))))
        return;
    const TagLib::ByteVector data = picture.data();
    out.pictures.append({qstring(picture.mimeType()), int(picture.type()),
                         qstring(picture.description()), QByteArray(data.data(), data.size()),
                         tagIndex});
}

// A comment block's fields in stored order; METADATA_BLOCK_PICTURE fields are
// pictures, not entries.
void append_vorbis(const QList<VorbisField>& fields, int tagIndex, bool picturesInBlock,
                   FileMetadata& out) {
    for (const VorbisField& field : fields) {
        // The name is matched in any case. With picturesInBlock false the picture is left out,
        // since FLAC gives its pictures as separate blocks.
        if (field.name.compare(u"METADATA_BLOCK_PICTURE", Qt::CaseInsensitive) == 0) {
            if (picturesInBlock) {
                // A value that is not valid base64 adds no picture.
                auto decoded = QByteArray::fromBase64Encoding(field.value.toLatin1());
                if (decoded)
                    append_picture(*decoded, tagIndex, out);
            }
            continue;
        }
        out.entries.append({semantic_key(TagType::VorbisComments, field.name), field.name,
                            field.value, std::nullopt, std::nullopt, TagType::VorbisComments,
                            tagIndex});
    }
}

// Items of a tag type that has no languages or descriptions; `semantic`
// empty means the native key has no semantic key.
void push_item(FileMetadata& out, TagType type, int tagIndex,
               const std::optional<QString>& semantic, const QString& storedKey,
               const QString& value) {
    // With a semantic key, the original key is the table's native spelling for this tag type, or
    // the semantic key itself when the table has none. The stored spelling is kept only for
    // unknown keys. One entry is added for each piece split_at_nul returns.
    const QString original = semantic ? native_key(type, *semantic).value_or(*semantic) : storedKey;
    for (const QString& piece : split_at_nul(value))
        out.entries.append({semantic, original, piece, std::nullopt, std::nullopt, type, tagIndex});
}

void append_id3v1(const TagLib::ID3v1::Tag& tag, int tagIndex, FileMetadata& out) {
    // Empty fields are left out, and a year or track of 0 counts as empty.
    auto push = [&](const char* semantic, const QString& value) {
        if (!value.isEmpty())
            push_item(out, TagType::Id3v1, tagIndex, QString::fromLatin1(semantic), {}, value);
    };
    push("TrackTitle", qstring(tag.title()));
    push("TrackArtist", qstring(tag.artist()));
    push("AlbumTitle", qstring(tag.album()));
    push("Year", tag.year() ? QString::number(tag.year()) : QString());
    push("Comment", qstring(tag.comment()));
    push("TrackNumber", tag.track() ? QString::number(tag.track()) : QString());
    push("Genre", qstring(tag.genre()));
}

int ape_picture_type(const QString& key) {
    // Codes follow the ID3v2 picture types. A name not listed here gives 0; names match in any
    // case.
    static const QList<QPair<QString, int>> types = {
        {QStringLiteral("Cover Art (Other)"), 0},      {QStringLiteral("Cover Art (Icon)"), 1},
        {QStringLiteral("Cover Art (Other Icon)"), 2}, {QStringLiteral("Cover Art (Front)"), 3},
        {QStringLiteral("Cover Art (Back)"), 4},       {QStringLiteral("Cover Art (Leaflet)"), 5},
        {QStringLiteral("Cover Art (Media)"), 6},      {QStringLiteral("Cover Art (Artist)"), 8},
    };
    for (const auto& [name, code] : types)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return code;
    return 0;
}

// APE cover items hold no MIME type, so it is judged from the magic bytes. Unknown data gives an
// empty string.
QString sniff_mime(const QByteArray& data) {
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    if (data.startsWith("II*\0") || data.startsWith("MM\0*"))
        return QStringLiteral("image/tiff");
    return {};
}

void append_ape(const TagLib::APE::Tag& tag, int tagIndex, FileMetadata& out) {
    for (const auto& [upper, item] : tag.itemListMap()) {
        const QString key = qstring(item.key());
        // Binary items other than cover art are skipped.
        if (item.type() == TagLib::APE::Item::Binary) {
            if (!key.startsWith(u"Cover Art (", Qt::CaseInsensitive))
                continue;
            const TagLib::ByteVector raw = item.binaryData();
            const QByteArray bytes(raw.data(), raw.size());
            // A cover item holds a description, a NUL, then the image. Without a NUL, the whole
            // value is the image and there is no description.
            const qsizetype nul = bytes.indexOf('\0');
            const QByteArray image = nul < 0 ? bytes : bytes.mid(nul + 1);
            out.pictures.append({sniff_mime(image), ape_picture_type(key),
                                 nul < 0 ? QString() : QString::fromUtf8(bytes.left(nul)), image,
                                 tagIndex});
            continue;
        }
        // Every value of a text item is added, each under the same semantic key.
        const auto semantic = semantic_key(TagType::Ape, key);
        for (const TagLib::String& value : item.values())
            push_item(out, TagType::Ape, tagIndex, semantic, key, qstring(value));
    }
}

QString mp4_cover_mime(TagLib::MP4::CoverArt::Format format) {
    switch (format) {
    case TagLib::MP4::CoverArt::JPEG:
        return QStringLiteral("image/jpeg");
    case TagLib::MP4::CoverArt::PNG:
        return QStringLiteral("image/png");
    case TagLib::MP4::CoverArt::GIF:
        return QStringLiteral("image/gif");
    case TagLib::MP4::CoverArt::BMP:
        return QStringLiteral("image/bmp");
    default:
        // A format not mapped here leaves the MIME type empty.
        return {};
    }
}

// MP4 items have no type in TagLib 1.13: the atom name tells the accessor.
void append_mp4(const TagLib::MP4::Tag& tag, int tagIndex, FileMetadata& out) {
    for (const auto& [name, item] : tag.itemMap()) {
        const QString key = qstring(name);
        auto push = [&](const QString& semantic, const QString& value) {
            push_item(out, TagType::Mp4Ilst, tagIndex, semantic, key, value);
        };
        if (key == u"covr") {
            for (const auto& cover : item.toCoverArtList()) {
                const TagLib::ByteVector data = cover.data();
                // MP4 cover art carries no picture type, so each cover is stored with code 3, the
                // ID3v2 front cover.
                out.pictures.append({mp4_cover_mime(cover.format()),
                                     3,
                                     {},
                                     QByteArray(data.data(), data.size()),
                                     tagIndex});
            }
        } else if (key == u"trkn" || key == u"disk") {
            // A pair splits into a number entry and a total entry, and zero parts are left out.
            // For example, trkn (5, 12) gives TrackNumber 5 and TrackTotal 12, while (5, 0) gives
            // only TrackNumber.
            const auto [number, total] = item.toIntPair();
            const bool track = key == u"trkn";
            if (number > 0)
                push(track ? QStringLiteral("TrackNumber") : QStringLiteral("DiscNumber"),
                     QString::number(number));
            if (total > 0)
                push(track ? QStringLiteral("TrackTotal") : QStringLiteral("DiscTotal"),
                     QString::number(total));
        } else if (key == u"cpil" || key == u"pgap" || key == u"pcst" || key == u"hdvd") {
            // Flags are stored as "1" or "0".
            push_item(out, TagType::Mp4Ilst, tagIndex, semantic_key(TagType::Mp4Ilst, key), key,
                      item.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (key == u"tmpo" || key == u"rtng" || key == u"stik" || key == u"shwm" ||
                   key == u"akID" || key == u"plID" || key == u"geID" || key == u"sfID" ||
                   key == u"cnID" || key == u"atID" || key == u"cmID") {
            // Each number atom is read through the accessor of its width: tmpo as int, plID as
            // long long, rtng, stik, shwm and akID as a byte, and the rest as unsigned.
            const QString value =
                key == u"tmpo"   ? QString::number(item.toInt())
                : key == u"plID" ? QString::number(item.toLongLong())
                : (key == u"rtng" || key == u"stik" || key == u"shwm" || key == u"akID")
                    ? QString::number(item.toByte())
                    : QString::number(item.toUInt());
            push_item(out, TagType::Mp4Ilst, tagIndex, semantic_key(TagType::Mp4Ilst, key), key,
                      value);
        } else {
            // Any other atom, freeform ones included, is read as a string list, giving one entry
            // per string.
            const auto semantic = semantic_key(TagType::Mp4Ilst, key);
            for (const TagLib::String& value : item.toStringList())
                push_item(out, TagType::Mp4Ilst, tagIndex, semantic, key, qstring(value));
        }
    }
}

void append_iff_text(const QList<IffTextItem>& items, TagType type, int tagIndex,
                     FileMetadata& out) {
    for (const IffTextItem& item : items) {
        // ANNO and COMT are both comments in AIFF.
        const QString id = QString::fromLatin1(item.id);
        const QString lookup = (type == TagType::AiffText && (id == u"ANNO" || id == u"COMT"))
                                   ? QStringLiteral("COMM")
                                   : id;
        const auto semantic = semantic_key(type, lookup);
        // The stored id becomes the original key only when no semantic key is found.
        push_item(out, type, tagIndex, semantic, id, item.value);
    }
}

void read_flac(const QString& path, FileMetadata& out) {
    QFile file(path);
    open_for_reading(file);
    // The FLAC metadata blocks are parsed here rather than by TagLib, and a layout that cannot be
    // read fails the whole read.
    const auto layout = read_flac_layout(file);
    if (!layout)
        throw parse_failure();
    bool hasComments = false;
    for (const FlacBlock& block : layout->blocks) {
        // Only the first comment block (type 4) is read; any later one is ignored.
        if (block.type == 4 && !hasComments) {
            hasComments = true;
            append_vorbis(parse_comment_block(block.data), 0, false, out);
        }
    }
    // Pictures come from type 6 blocks and share tag index 0 with the comments.
    for (const FlacBlock& block : layout->blocks)
        if (block.type == 6)
            append_picture(block.data, 0, out);
    const QByteArray name = taglib_file_name(path);
    TagLib::FileStream stream(name.constData(), true);
    TagLib::FLAC::File flac(
        &stream, const_cast<TagLib::ID3v2::FrameFactory*>(raw_text_frame_factory()), false);
    // The ID3v2 tag takes index 1 when the FLAC blocks gave comments or pictures, and index 0
    // otherwise.
    if (flac.isValid() && flac.hasID3v2Tag())
        append_id3v2_entries(*flac.ID3v2Tag(), (hasComments || !out.pictures.isEmpty()) ? 1 : 0,
                             out);
}

template <class OggFile> void read_ogg(const QString& path, qsizetype prefix, FileMetadata& out) {
    const QByteArray name = taglib_file_name(path);
    // The stream is declared before the file, so it is destroyed after the file that reads through
    // it.
    TagLib::FileStream stream(name.constData(), true);
    OggFile file(&stream, false);
    if (!file.isValid())
        throw parse_failure();
    // Packet 1 is the comment header. `prefix` is the length of the codec's signature before the
    // comment data: 7 for Vorbis, 8 for Opus and 0 for Speex.
    const TagLib::ByteVector packet = file.packet(1);
    append_vorbis(parse_comment_block(QByteArray(packet.data(), packet.size()), prefix), 0, true,
                  out);
}

void read_mpeg_like(TagLib::MPEG::File& file, FileMetadata& out) {
    if (!file.isValid())
        throw parse_failure();
    // Indices count only the tags that are present, so a file with just APE and ID3v1 tags numbers
    // them 0 and 1.
    int index = 0;
    if (file.hasID3v2Tag())
        append_id3v2_entries(*file.ID3v2Tag(), index++, out);
    if (file.hasAPETag())
        append_ape(*file.APETag(), index++, out);
    if (file.hasID3v1Tag())
        append_id3v1(*file.ID3v1Tag(), index++, out);
}

// WAV and AIFF: the ID3v2 tag (read with Tessaly's frame factory), then the
// RIFF INFO list or the AIFF text chunks.
template <class IffFile> void read_iff(const QString& path, IffByteOrder order, FileMetadata& out) {
    // The QFile serves Tessaly's own chunk parsers and the TagLib stream serves the ID3v2 tag;
    // both are opened read-only.
    QFile device(path);
    open_for_reading(device);
    const QByteArray name = taglib_file_name(path);
    TagLib::FileStream stream(name.constData(), true);
    IffFile file(&stream, false);
    if (!file.isValid())
        throw parse_failure();
    int index = 0;
    if (const auto offset = find_id3_chunk(device, order)) {
        TagLib::ID3v2::Tag tag(&file, long(*offset), raw_text_frame_factory());
        // A tag whose header gives a non-zero size takes an index even when it has no frames, so
        // the INFO or text chunks then get index 1.
        if (!tag.isEmpty() || tag.header()->tagSize() > 0)
            append_id3v2_entries(tag, index++, out);
    }
    // Little-endian means a WAV file with a RIFF INFO list; big-endian means an AIFF file with
    // text chunks.
    const bool riff = order == IffByteOrder::Little;
    if (const auto items = riff ? read_riff_info(device) : read_aiff_text(device))
        append_iff_text(*items, riff ? TagType::RiffInfo : TagType::AiffText, index++, out);
}

template <class ApeFile> void read_ape_like(const QString& path, FileMetadata& out) {
    const QByteArray name = taglib_file_name(path);
    TagLib::FileStream stream(name.constData(), true);
    ApeFile file(&stream, false);
    if (!file.isValid())
        throw parse_failure();
    int index = 0;
    // The APE tag comes before ID3v1, and only a tag that is present takes an index.
    if (file.hasAPETag())
        append_ape(*file.APETag(), index++, out);
    if (file.hasID3v1Tag())
        append_id3v1(*file.ID3v1Tag(), index++, out);
}

} // namespace

FileMetadata read_file_metadata(const QString& path) {
    const FileType type = detect_file_type(path);
    FileMetadata out;
    // Only the MPEG, AAC and MP4 cases use this name; the other readers build their own.
    const QByteArray name = taglib_file_name(path);
    switch (type) {
    case FileType::Flac:
        read_flac(path, out);
        break;
    case FileType::OggOpus:
        read_ogg<TagLib::Ogg::Opus::File>(path, 8, out);
        break;
    case FileType::OggVorbis:
        read_ogg<TagLib::Ogg::Vorbis::File>(path, 7, out);
        break;
    case FileType::OggSpeex:
        read_ogg<TagLib::Ogg::Speex::File>(path, 0, out);
        break;
    case FileType::Wav:
        read_iff<TagLib::RIFF::WAV::File>(path, IffByteOrder::Little, out);
        break;
    case FileType::Aiff:
        read_iff<TagLib::RIFF::AIFF::File>(path, IffByteOrder::Big, out);
        break;
    case FileType::Mpeg:
    case FileType::Aac: {
        TagLib::FileStream stream(name.constData(), true);
        // AAC files also go through the MPEG reader, so their ID3v2, APE and ID3v1 tags are read
        // the same way.
        TagLib::MPEG::File file(
            &stream, const_cast<TagLib::ID3v2::FrameFactory*>(raw_text_frame_factory()), false);
        read_mpeg_like(file, out);
        break;
    }
    case FileType::Mp4: {
        TagLib::FileStream stream(name.constData(), true);
        TagLib::MP4::File file(&stream, false);
        if (!file.isValid())
            throw parse_failure();
        // An MP4 file without an ilst tag yields no entries rather than a failure.
        if (file.hasMP4Tag())
            append_mp4(*file.tag(), 0, out);
        break;
    }
    case FileType::Ape:
        read_ape_like<TagLib::APE::File>(path, out);
        break;
    case FileType::WavPack:
        read_ape_like<TagLib::WavPack::File>(path, out);
        break;
    case FileType::Musepack:
        read_ape_like<TagLib::MPC::File>(path, out);
        break;
    }
    return out;
}

} // namespace tessaly::backend::audio_metadata
