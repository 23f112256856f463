/*
 * Writes a metadata plan into an exported track so that it ends up with one tag of the type its
 * format calls for. write_file_metadata first checks that the format name and the detected content
 * agree. It then works on a WorkingCopy: it strips the other tag types the copy holds, picks the
 * requested pictures from the plan's source file, and writes a fresh ID3v2.3 tag (MPEG, WAV,
 * AIFF), FLAC metadata blocks, an Ogg comment packet or MP4 atoms. Every step opens the copy
 * through its own handle, so each sees the previous step's result, and commit() runs only after
 * all of them succeeded.
 */
#include "backend/src/audio_metadata/tag_writer.h"

#include "backend/src/audio_metadata/file_type.h"
#include "backend/src/audio_metadata/flac_writing.h"
#include "backend/src/audio_metadata/id3v2_writing.h"
#include "backend/src/audio_metadata/iff_chunks.h"
#include "backend/src/audio_metadata/mp4_writing.h"
#include "backend/src/audio_metadata/picture_info.h"
#include "backend/src/audio_metadata/tag_reader.h"
#include "backend/src/audio_metadata/taglib_text.h"
#include "backend/src/audio_metadata/vorbis_blocks.h"
#include "backend/src/audio_metadata/working_copy.h"
#include "core/failure.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace tessaly::backend::audio_metadata {
namespace {

Failure save_failure() {
    return Failure(QStringLiteral("Could not save the tags to the file."));
}
Failure open_failure() {
    return Failure(QStringLiteral("Could not read the tags of the file."));
}

// Maps an export format name to the content type the file must have. The comparison is exact, so
// "MP3" or "Flac" give nothing and the write is refused as unsupported.
std::optional<FileType> expected_type(const QString& format) {
    if (format == u"mp3")
        return FileType::Mpeg;
    if (format == u"wav")
        return FileType::Wav;
    if (format == u"aiff" || format == u"aif" || format == u"aifc")
        return FileType::Aiff;
    if (format == u"flac")
        return FileType::Flac;
    if (format == u"opus")
        return FileType::OggOpus;
    if (format == u"ogg")
        return FileType::OggVorbis;
    if (format == u"m4b" || format == u"m4a" || format == u"mp4")
        return FileType::Mp4;
    return std::nullopt;
}

// Tag kinds that may sit beside a file's own tag and are removed before writing. OggOpus,
// OggVorbis and Mp4 files never get any.
enum class Removal { Id3v1, Ape, Id3v2InFlac, RiffInfo, AiffText };

// The tags other than the destination's own type, in TagLib's order.
QList<Removal> tags_to_remove(const QString& path, FileType type) {
    QList<Removal> removals;
    const QByteArray name = taglib_file_name(path);
    // The stream is opened read-only and the TagLib files below skip audio properties: only the
    // presence of tags is asked.
    TagLib::FileStream stream(name.constData(), true);
    if (type == FileType::Mpeg) {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            throw open_failure();
        if (file.hasAPETag())
            removals.append(Removal::Ape);
        if (file.hasID3v1Tag())
            removals.append(Removal::Id3v1);
    } else if (type == FileType::Flac) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            throw open_failure();
        if (file.hasID3v2Tag())
            removals.append(Removal::Id3v2InFlac);
        if (file.hasID3v1Tag())
            removals.append(Removal::Id3v1);
    } else if (type == FileType::Wav || type == FileType::Aiff) {
        // WAV and AIFF text chunks are looked for with Tessaly's own IFF readers rather than
        // TagLib. A file that cannot be opened fails with the file system's text.
        QFile device(path);
        if (!device.open(QIODevice::ReadOnly))
            throw Failure(device.errorString());
        const bool present = type == FileType::Wav ? read_riff_info(device).has_value()
                                                   : read_aiff_text(device).has_value();
        if (present)
            removals.append(type == FileType::Wav ? Removal::RiffInfo : Removal::AiffText);
    }
    return removals;
}

// An ID3v1 tag is the last 128 bytes of the file, so it is removed by shrinking the file: a
// 10,000-byte file becomes 9,872 bytes. Files shorter than 128 bytes are left alone.
void truncate_id3v1(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw Failure(file.errorString());
    if (file.size() > 127 && !file.resize(file.size() - 128))
        throw Failure(file.errorString());
}

// Writes a new file that copies the original without its RIFF INFO or AIFF text chunk and renames
// it over `path`. An error text from the copier becomes a Failure, which leaves `path` as it was.
void rewrite_iff(const QString& path, bool riff) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(file.errorString());
    replace_file(path, [&](QIODevice& out) {
        const auto error =
            riff ? copy_without_riff_info(file, out) : copy_without_aiff_text(file, out);
        if (error)
            throw Failure(*error);
    });
}

// Each case opens the file afresh, so a removal sees the bytes that earlier removals left.
void remove_tag(const QString& path, Removal removal) {
    const QByteArray name = taglib_file_name(path);
    switch (removal) {
    case Removal::Id3v1:
        return truncate_id3v1(path);
    case Removal::RiffInfo:
        return rewrite_iff(path, true);
    case Removal::AiffText:
        return rewrite_iff(path, false);
    case Removal::Ape: {
        TagLib::MPEG::File file(name.constData(), false);
        if (!file.isValid() || !file.strip(TagLib::MPEG::File::APE))
            throw save_failure();
        return;
    }
    case Removal::Id3v2InFlac: {
        TagLib::FLAC::File file(name.constData(), false);
        if (!file.isValid())
            throw open_failure();
        // The save after strip() is what writes the change to the file.
        file.strip(TagLib::FLAC::File::ID3v2);
        if (!file.save())
            throw save_failure();
        return;
    }
    }
}

// The plan's pictures as the source lists them: indices past the end and
// pictures other than real PNG or JPEG data are left out.
QList<StoredPicture> select_pictures(const MetadataPlan& plan) {
    QList<StoredPicture> selected;
    if (plan.pictureIndices.isEmpty() || !plan.sourcePath)
        return selected;
    // The source is read with the same reader the read command uses, so a plan's indices address
    // the pictures in the order that command listed them. A repeated index adds the picture again.
    const QList<StoredPicture> pictures = read_file_metadata(*plan.sourcePath).pictures;
    for (qint64 index : plan.pictureIndices) {
        if (index < 0 || index >= pictures.size())
            continue;
        StoredPicture picture = pictures[qsizetype(index)];
        if (!accepted_image_kind(picture.mimeType, picture.data))
            continue;
        // Dereferenced only after accepted_image_kind approved the picture; the stored MIME type
        // is replaced by picture_mime_name's name for it.
        picture.mimeType = *picture_mime_name(picture.mimeType);
        selected.append(picture);
    }
    return selected;
}

// tag_of yields the ID3v2 tag to fill (the MPEG caller asks TagLib to create it), and
// fill_id3v2_tag puts the plan's entries and pictures into it. SaveArgs are passed unchanged to
// the file class's save(), whose parameters differ per TagLib class.
template <class File, class... SaveArgs>
void save_id3v2(const QString& path, const MetadataPlan& plan, const QList<StoredPicture>& pictures,
                TagLib::ID3v2::Tag* (*tag_of)(File&), SaveArgs... args) {
    const QByteArray name = taglib_file_name(path);
    File file(name.constData(), false);
    if (!file.isValid())
        throw open_failure();
    TagLib::ID3v2::Tag* tag = tag_of(file);
    fill_id3v2_tag(*tag, plan.entries, pictures);
    tag->header()->setTagSize(0); // so that TagLib pads with exactly 1024 bytes
    if (!file.save(args...))
        throw save_failure();
}

// Plan fields in plan order (empty values left out) and the pictures, each
// Icon or OtherIcon replacing an earlier one of its type.
QList<VorbisField> vorbis_fields(const MetadataPlan& plan) {
    // Each non-empty value becomes its own field under the entry's key, so a key with values {"A",
    // "", "B"} gives KEY=A and KEY=B. Names must be non-empty and use only characters 0x20 to 0x7D
    // other than '='. One bad name fails the whole write, while a key whose values are all empty
    // is never checked.
    QList<VorbisField> fields;
    for (const PlanEntry& entry : plan.entries) {
        for (const QString& value : entry.values) {
            if (value.isEmpty())
                continue;
            const bool valid = !entry.key.isEmpty() &&
                               std::all_of(entry.key.begin(), entry.key.end(), [](QChar c) {
                                   return c.unicode() >= 0x20 && c.unicode() <= 0x7D && c != u'=';
                               });
            if (!valid)
                throw Failure(QStringLiteral("Invalid Vorbis comment field name: ") + entry.key);
            fields.append({entry.key, value});
        }
    }
    return fields;
}

// Ogg: the comment packet is built here (plan order, empty vendor) and TagLib
// only repaginates the stream.
template <class OggFile>
void save_ogg(const QString& path, const QByteArray& prefix, const QList<VorbisField>& fields,
              const QList<QByteArray>& pictures, bool framingBit) {
    // Pictures follow all text fields, as METADATA_BLOCK_PICTURE fields holding the Base64 of each
    // FLAC picture block.
    QList<VorbisField> all = fields;
    for (const QByteArray& picture : pictures)
        all.append(
            {QStringLiteral("METADATA_BLOCK_PICTURE"), QString::fromLatin1(picture.toBase64())});
    // The prefix is the packet's codec header: "OpusTags", or Vorbis's packet type 3 followed by
    // "vorbis". Only Vorbis ends the comment header with a framing bit of 1.
    QByteArray packet = prefix + render_comment_block(all);
    if (framingBit)
        packet.append('\x01');
    const QByteArray name = taglib_file_name(path);
    OggFile file(name.constData(), false);
    if (!file.isValid())
        throw open_failure();
    // Packet 1 is the comment header in both Opus and Vorbis streams, and it is replaced whole.
    file.setPacket(1, TagLib::ByteVector(packet.constData(), uint(packet.size())));
    // The Ogg::File base save is called directly, because the Opus and Vorbis save() would first
    // render their own comment tag into packet 1 and overwrite the packet set above.
    if (!file.TagLib::Ogg::File::save())
        throw save_failure();
}

} // namespace

void write_file_metadata(const QString& destinationPath, const QString& destinationFormat,
                         const MetadataPlan& plan) {
    // The format name and the bytes must agree before anything is copied, so an "mp3" destination
    // with FLAC content is refused.
    const FileType detected = detect_file_type(destinationPath);
    const auto expected = expected_type(destinationFormat);
    if (!expected)
        throw Failure(QStringLiteral("Unsupported metadata destination format: ") +
                      destinationFormat);
    if (detected != *expected)
        throw Failure(QStringLiteral("Destination content does not match metadata format ") +
                      destinationFormat + u'.');

    // All edits below go to the copy. If anything throws, the copy's destructor deletes it and the
    // destination keeps its old content.
    WorkingCopy copy(destinationPath);
    const QString& path = copy.path();
    // Foreign tags are removed before the new tag is written, so the save below finds only its own
    // tag type to update.
    for (Removal removal : tags_to_remove(path, detected))
        remove_tag(path, removal);
    const QList<StoredPicture> pictures = select_pictures(plan);

    using namespace TagLib;
    switch (detected) {
    case FileType::Mpeg:
        // MPEG is saved with the ID3v2 tag only and nothing stripped, since the removals already
        // ran. It is written as version 2.3 without duplicating the tag into other types.
        save_id3v2<MPEG::File>(
            path, plan, pictures, +[](MPEG::File& f) { return f.ID3v2Tag(true); },
            int(MPEG::File::ID3v2), File::StripNone, ID3v2::v3, File::DoNotDuplicate);
        break;
    case FileType::Wav:
        save_id3v2<RIFF::WAV::File>(
            path, plan, pictures, +[](RIFF::WAV::File& f) { return f.ID3v2Tag(); },
            RIFF::WAV::File::ID3v2, File::StripNone, ID3v2::v3);
        break;
    case FileType::Aiff:
        // AIFF's tag() is its ID3v2 tag, and its save takes only the version.
        save_id3v2<RIFF::AIFF::File>(
            path, plan, pictures, +[](RIFF::AIFF::File& f) { return f.tag(); }, ID3v2::v3);
        break;
    case FileType::Flac:
        save_flac(path, vorbis_fields(plan), flac_picture_blocks(pictures));
        break;
    case FileType::OggOpus:
        save_ogg<Ogg::Opus::File>(path, "OpusTags", vorbis_fields(plan),
                                  flac_picture_blocks(pictures), false);
        break;
    case FileType::OggVorbis:
        save_ogg<Ogg::Vorbis::File>(path, QByteArray("\x03vorbis"), vorbis_fields(plan),
                                    flac_picture_blocks(pictures), true);
        break;
    case FileType::Mp4:
        save_mp4(path, plan.entries, pictures);
        break;
    default:
        throw Failure(QStringLiteral("Unknown audio file type."));
    }
    // Commit comes last, after every removal and the tag write succeeded.
    copy.commit();
}

} // namespace tessaly::backend::audio_metadata
