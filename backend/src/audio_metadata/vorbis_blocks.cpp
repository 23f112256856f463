/*
 * Parses and renders Vorbis comment blocks and FLAC metadata block lists byte by byte: comment
 * lengths are little-endian and FLAC block headers big-endian. Comment parsing keeps whatever it
 * could read, while reading a FLAC layout gives nothing on any damage. Rendering writes fields and
 * blocks in exactly the order given.
 */
#include "backend/src/audio_metadata/vorbis_blocks.h"

#include <QIODevice>
#include <QtEndian>

namespace tessaly::backend::audio_metadata {
namespace {

void append_u32_le(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QList<VorbisField> parse_comment_block(const QByteArray& block, qsizetype offset) {
    QList<VorbisField> fields;
    // read_u32 advances `offset` only on success and fails when fewer than 4 bytes remain, so
    // every length below is checked against the bytes left.
    auto read_u32 = [&](quint32& value) {
        if (offset < 0 || block.size() - offset < 4)
            return false;
        value = qFromLittleEndian<quint32>(block.constData() + offset);
        offset += 4;
        return true;
    };
    quint32 vendorLength = 0;
    // A vendor length longer than the rest of the block yields no fields at all.
    if (!read_u32(vendorLength) || qint64(vendorLength) > block.size() - offset)
        return fields;
    offset += vendorLength;
    quint32 count = 0;
    if (!read_u32(count))
        return fields;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!read_u32(length) || qint64(length) > block.size() - offset)
            break;
        const QByteArray field = block.mid(offset, length);
        offset += length;
        const qsizetype equals = field.indexOf('=');
        // An equals position of 0 means an empty name, which is skipped like a field without '='.
        // Only the first '=' splits the field, so "A=B=C" gives name A and value B=C.
        if (equals <= 0)
            continue;
        fields.append(
            {QString::fromUtf8(field.left(equals)), QString::fromUtf8(field.mid(equals + 1))});
    }
    return fields;
}

QByteArray render_comment_block(const QList<VorbisField>& fields) {
    QByteArray out;
    append_u32_le(out, 0); // empty vendor string
    append_u32_le(out, quint32(fields.size()));
    for (const VorbisField& field : fields) {
        const QByteArray text = field.name.toUtf8() + '=' + field.value.toUtf8();
        append_u32_le(out, quint32(text.size()));
        out.append(text);
    }
    return out;
}

std::optional<FlacLayout> read_flac_layout(QIODevice& device) {
    FlacLayout layout;
    if (!device.seek(0))
        return std::nullopt;
    const QByteArray head = device.read(10);
    // An ID3v2 tag before the stream is skipped. Its size is stored as four 7-bit bytes, so size
    // bytes 00 00 02 01 give 257 and the stream starts at 10 + 257 = 267, plus 10 more when the
    // footer flag is set.
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
        layout.streamOffset = 10 +
                              ((qint64(b[6] & 0x7f) << 21) | ((b[7] & 0x7f) << 14) |
                               ((b[8] & 0x7f) << 7) | (b[9] & 0x7f)) +
                              ((b[5] & 0x10) ? 10 : 0);
    }
    if (!device.seek(layout.streamOffset) || device.read(4) != "fLaC")
        return std::nullopt;
    qint64 offset = layout.streamOffset + 4;
    const qint64 total = device.size();
    for (;;) {
        if (!device.seek(offset))
            return std::nullopt;
        const QByteArray header = device.read(4);
        if (header.size() != 4)
            return std::nullopt;
        // In each block header, bit 7 of the first byte marks the last block, the low 7 bits are
        // the type, and the next three bytes are a big-endian length.
        const bool last = quint8(header[0]) & 0x80;
        const qint64 length =
            (qint64(quint8(header[1])) << 16) | (quint8(header[2]) << 8) | quint8(header[3]);
        // The length is checked against the file size before reading, so a damaged header cannot
        // ask for more than the file holds.
        if (length > total - offset - 4)
            return std::nullopt;
        FlacBlock block{quint8(header[0]) & 0x7f, device.read(length)};
        if (block.data.size() != length)
            return std::nullopt;
        layout.blocks.append(block);
        offset += 4 + length;
        if (last)
            break;
    }
    // STREAMINFO must be the first block. audioOffset ends up just past the last block header's
    // data.
    if (layout.blocks.isEmpty() || layout.blocks.front().type != 0)
        return std::nullopt;
    layout.audioOffset = offset;
    return layout;
}

std::optional<QByteArray> render_flac_blocks(const QList<FlacBlock>& blocks) {
    QByteArray out;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const FlacBlock& block = blocks[i];
        if (block.data.size() > 0xFFFFFF)
            return std::nullopt;
        // Only the final block gets the last flag, whatever flags the input had: a 300-byte final
        // type-4 block gets the header 84 00 01 2C.
        const bool last = i == blocks.size() - 1;
        out.append(char((last ? 0x80 : 0) | (block.type & 0x7f)));
        out.append(char((block.data.size() >> 16) & 0xff));
        out.append(char((block.data.size() >> 8) & 0xff));
        out.append(char(block.data.size() & 0xff));
        out.append(block.data);
    }
    return out;
}

} // namespace tessaly::backend::audio_metadata
