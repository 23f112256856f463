/*
 * Builds FLAC PICTURE block bodies and rewrites the metadata blocks of a FLAC file. save_flac
 * reads the file's block layout and keeps every block except comments, pictures and padding. It
 * then appends a single new comment block followed by the given picture bodies, and chooses
 * between an in-place write and a full rewrite through replace_file.
 */
#include "backend/src/audio_metadata/flac_writing.h"

#include "backend/src/audio_metadata/picture_info.h"
#include "backend/src/audio_metadata/taglib_text.h"
#include "backend/src/audio_metadata/working_copy.h"
#include "core/failure.h"

#include <QFile>
#include <taglib/flacpicture.h>

namespace tessaly::backend::audio_metadata {
namespace {

// This is the largest length the 24-bit length field of a FLAC block header can hold.
constexpr qint64 max_block_size = 0xFFFFFF;

void write_all(QIODevice& device, const QByteArray& bytes) {
    if (device.write(bytes) != bytes.size())
        throw Failure(device.errorString());
}

} // namespace

QList<QByteArray> flac_picture_blocks(const QList<StoredPicture>& pictures) {
    QList<QByteArray> blocks;
    QList<int> types;
    for (const StoredPicture& picture : pictures) {
        const auto kind = accepted_image_kind(picture.mimeType, picture.data);
        const auto info = kind ? read_picture_info(*kind, picture.data) : std::nullopt;
        // One picture whose kind is not accepted, or whose dimensions cannot be read, fails the
        // whole list.
        if (!info)
            throw Failure(QStringLiteral("Could not read the size of a picture."));
        TagLib::FLAC::Picture block;
        block.setType(TagLib::FLAC::Picture::Type(picture.typeCode));
        block.setMimeType(tstring(picture.mimeType));
        block.setDescription(tstring(picture.description));
        block.setWidth(info->width);
        block.setHeight(info->height);
        block.setColorDepth(info->colorDepth);
        block.setNumColors(info->numColors);
        block.setData(TagLib::ByteVector(picture.data.constData(), uint(picture.data.size())));
        const TagLib::ByteVector rendered = block.render();
        const QByteArray bytes(rendered.data(), rendered.size());
        // Types 1 and 2 are kept at most once, with the latest winning. Pictures of types 1, 3, 1
        // give blocks for 3 and then the second 1. The entry is removed from `blocks` and `types`
        // at the same index, so the two lists stay parallel.
        const qsizetype earlier =
            (picture.typeCode == 1 || picture.typeCode == 2) ? types.indexOf(picture.typeCode) : -1;
        if (earlier >= 0) {
            blocks.removeAt(earlier);
            types.removeAt(earlier);
        }
        blocks.append(bytes);
        types.append(picture.typeCode);
    }
    return blocks;
}

void save_flac(const QString& path, const QList<VorbisField>& fields,
               const QList<QByteArray>& pictures) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw Failure(file.errorString());
    const auto layout = read_flac_layout(file);
    if (!layout)
        throw Failure(QStringLiteral("Could not read the tags of the file."));

    QList<FlacBlock> blocks;
    qint64 padding = -1; // the old padding blocks as one, headers included
    for (const FlacBlock& block : layout->blocks) {
        if (block.type == 1)
            padding += block.data.size() + (padding < 0 ? 1 : 4);
        else if (block.type != 4 && block.type != 6)
            blocks.append(block);
    }
    blocks.append({4, render_comment_block(fields)});
    for (const QByteArray& picture : pictures)
        blocks.append({6, picture});
    const auto fitted = render_flac_blocks(blocks);
    if (!fitted)
        throw Failure(QStringLiteral("A picture is too large for a FLAC file."));

    // Everything between "fLaC" and the first audio frame.
    const qint64 room = layout->audioOffset - layout->streamOffset - 4;
    // `spare` is the body of a padding block that, with its own 4-byte header, fills what is left.
    // With room 8192 and a header of 5000, spare is 3188. A gap of 1 to 3 bytes makes spare
    // negative and cannot hold a block header, so the code falls through to the rewrite.
    const qint64 spare = room - fitted->size() - 4;
    if (fitted->size() == room || (spare >= 0 && spare <= max_block_size)) {
        QByteArray header = *fitted;
        if (fitted->size() != room)
            header = *render_flac_blocks(blocks + QList<FlacBlock>{{1, QByteArray(spare, '\0')}});
        // The new header exactly fills the old space after "fLaC", so the audio is left untouched.
        if (!file.seek(layout->streamOffset + 4))
            throw Failure(file.errorString());
        write_all(file, header);
        if (!file.flush())
            throw Failure(file.errorString());
        return;
    }

    // The old padding, capped at one block's maximum, is carried to the end of the rewritten
    // header; when the file had none, none is added.
    if (padding >= 0)
        blocks.append({1, QByteArray(qMin(padding, max_block_size), '\0')});
    const auto header = render_flac_blocks(blocks);
    replace_file(path, [&](QIODevice& out) {
        if (!file.seek(0))
            throw Failure(file.errorString());
        // The bytes before the stream marker are copied unchanged, then the marker and new blocks,
        // and then the audio from its old offset.
        write_all(out, file.read(layout->streamOffset) + "fLaC" + *header);
        copy_to_end(file, layout->audioOffset, out);
    });
}

} // namespace tessaly::backend::audio_metadata
