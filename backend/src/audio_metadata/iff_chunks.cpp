/*
 * Walks the top-level chunks of RIFF and AIFF files: a 12-byte container header, then chunks of a
 * four-byte id, a four-byte size in the container's byte order, and data followed by a pad byte
 * when the size is odd. list_iff_chunks is the shared walk behind the two text readers and
 * find_id3_chunk; the readers fetch each chunk's whole data through chunk_data and parse the
 * sub-records inside it. Every rewrite goes through rewrite with a predicate naming the chunks to
 * drop. The in-memory forms wrap the bytes in QBuffers, and the streaming forms pass their devices
 * straight in.
 */
#include "backend/src/audio_metadata/iff_chunks.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <QtEndian>
#include <functional>

namespace tessaly::backend::audio_metadata {
namespace {

// The caller must make sure four bytes are readable at p.
quint32 read_u32(const char* p, IffByteOrder order) {
    return order == IffByteOrder::Little ? qFromLittleEndian<quint32>(p)
                                         : qFromBigEndian<quint32>(p);
}

// Only trailing NULs go; a NUL inside the text stays, so "Ab\0c\0\0" becomes "Ab\0c".
QByteArray strip_trailing_nuls(QByteArray bytes) {
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

// Reads a complete chunk's data; empty on a short read.
QByteArray chunk_data(QIODevice& device, const IffChunk& chunk) {
    // offset + 8 skips the id and size fields. An incomplete chunk gives empty data, which every
    // caller then skips, because it neither starts with "INFO" nor holds the two bytes of a
    // comment count.
    if (!chunk.complete || !device.seek(chunk.offset + 8))
        return {};
    QByteArray data = device.read(chunk.size);
    return data.size() == qint64(chunk.size) ? data : QByteArray();
}

// Copies `length` bytes from `offset` of `in` to `out`, a block at a time.
std::optional<QString> copy_range(QIODevice& in, qint64 offset, qint64 length, QIODevice& out) {
    if (!in.seek(offset))
        return in.errorString();
    // One 1 MiB buffer is reused for the whole range; it is left uninitialised because each read
    // fills it before it is written out.
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (length > 0) {
        const qint64 got = in.read(block.data(), qMin<qint64>(length, block.size()));
        // A zero or negative read means the input ended or failed before `length` bytes were
        // copied.
        if (got <= 0)
            return in.errorString();
        if (out.write(block.constData(), got) != got)
            return out.errorString();
        length -= got;
    }
    return std::nullopt;
}

// `drop` sees a chunk's id, its stored size and up to four first data bytes.
using DropChunk = std::function<bool(const QByteArray& id, quint32 size, const QByteArray& head)>;

// Two passes over `in`: the chunk walk checks every length and finds the new
// container size before anything is written, then the kept chunks are copied.
std::optional<QString> rewrite(QIODevice& in, QIODevice& out, IffByteOrder order,
                               const DropChunk& drop) {
    const qint64 total = in.size();
    if (total < 12)
        return QStringLiteral("Invalid IFF container.");
    struct Range {
        qint64 offset, length;
    };
    QList<Range> kept;
    // Starts at 12 because the container header is always written.
    qint64 length = 12;
    qint64 offset = 12;
    while (total - offset >= 8) {
        if (!in.seek(offset))
            return in.errorString();
        // Twelve bytes are read so that `drop` can see the first four data bytes; for a short
        // chunk near the end fewer arrive, and mid() then just yields fewer.
        const QByteArray header = in.read(12);
        if (header.size() < 8)
            return in.errorString();
        const quint32 size = read_u32(header.constData() + 4, order);
        // The pad byte is counted, e.g. size 5 at offset 12 gives end = 12 + 8 + 5 + 1 = 26.
        const qint64 end = offset + 8 + qint64(size) + (size & 1);
        // Stricter than list_iff_chunks: here a last chunk missing its pad byte also fails, and
        // nothing has been written yet.
        if (end > total)
            return QStringLiteral("Invalid IFF chunk length.");
        if (!drop(header.left(4), size, header.mid(8, qMin<qint64>(size, 4)))) {
            kept.append({offset, end - offset});
            length += end - offset;
        }
        offset = end;
    }
    // A zero-length tail is appended too; copying it only seeks and writes nothing.
    kept.append({offset, total - offset}); // fewer than 8 bytes after the last chunk
    length += total - offset;
    // The stored size leaves out the container's own id and size, e.g. the 12-byte header plus one
    // kept 14-byte chunk gives length 26 and stored 18.
    const qint64 stored = length - 8;
    // The container size field holds only 32 bits.
    if (stored > qint64(0xFFFFFFFFu))
        return QStringLiteral("IFF container is too large.");

    // Second pass: bytes 0–3 and the form type in 8–11 are copied unchanged, and only the size
    // field is replaced.
    if (!in.seek(0))
        return in.errorString();
    QByteArray head = in.read(12);
    if (head.size() != 12)
        return in.errorString();
    if (order == IffByteOrder::Little)
        qToLittleEndian<quint32>(quint32(stored), head.data() + 4);
    else
        qToBigEndian<quint32>(quint32(stored), head.data() + 4);
    if (out.write(head) != head.size())
        return out.errorString();
    // The ranges are in file order, so the kept chunks keep their order and their bytes.
    for (const Range& range : kept)
        if (auto error = copy_range(in, range.offset, range.length, out))
            return error;
    return std::nullopt;
}

// A size under 4 cannot hold the list type, so such a LIST chunk is kept.
bool is_riff_info(const QByteArray& id, quint32 size, const QByteArray& head) {
    return id == "LIST" && size >= 4 && head == "INFO";
}

bool is_aiff_text(const QByteArray& id, quint32, const QByteArray&) {
    return id == "NAME" || id == "AUTH" || id == "(c) " || id == "ANNO" || id == "COMT";
}

// On error the content is empty and only the error is set.
IffRewrite rewrite_in_memory(const QByteArray& file, IffByteOrder order, const DropChunk& drop) {
    QBuffer in;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (auto error = rewrite(in, out, order, drop))
        return {{}, error};
    return {out.data(), std::nullopt};
}

} // namespace

// Starts past the container header; the header's own size field is never consulted, so the walk is
// bounded by the device size alone and also ends when a seek fails.
QList<IffChunk> list_iff_chunks(QIODevice& device, IffByteOrder order) {
    QList<IffChunk> chunks;
    const qint64 total = device.size();
    qint64 offset = 12;
    // A bound on the walk: every chunk takes at least 8 bytes.
    while (total - offset >= 8 && device.seek(offset)) {
        const QByteArray header = device.read(8);
        if (header.size() != 8)
            break;
        IffChunk chunk{header.left(4), offset, read_u32(header.constData() + 4, order), true};
        const qint64 end = offset + 8 + qint64(chunk.size) + (chunk.size & 1);
        // The last chunk may lack its pad byte; only its data must be there.
        chunk.complete = offset + 8 + qint64(chunk.size) <= total;
        chunks.append(chunk);
        // The end of an incomplete chunk cannot be trusted, so the walk stops after listing it.
        if (!chunk.complete)
            break;
        offset = end;
    }
    return chunks;
}

// Stays empty until an INFO list is found; a list with no items still gives an empty list, and
// several INFO lists are merged in file order.
std::optional<QList<IffTextItem>> read_riff_info(QIODevice& device) {
    std::optional<QList<IffTextItem>> items;
    for (const IffChunk& chunk : list_iff_chunks(device, IffByteOrder::Little)) {
        if (chunk.id != "LIST" || chunk.size < 4)
            continue;
        const QByteArray data = chunk_data(device, chunk);
        if (!data.startsWith("INFO"))
            continue;
        if (!items)
            items.emplace();
        // Skips the "INFO" list type; each item has a four-byte id, a little-endian size, its data
        // and a pad byte.
        qint64 offset = 4;
        while (data.size() - offset >= 8) {
            const quint32 size = read_u32(data.constData() + offset + 4, IffByteOrder::Little);
            // An item claiming more than remains ends the parsing of this list only.
            if (qint64(size) > data.size() - offset - 8)
                break;
            items->append({data.mid(offset, 4),
                           decode_iff_text(strip_trailing_nuls(data.mid(offset + 8, size)))});
            // For example, size 5 advances by 8 + 5 + 1 = 14.
            offset += 8 + qint64(size) + (size & 1);
        }
    }
    return items;
}

// Any of the five ids creates the list, even when that chunk is incomplete. NAME, AUTH, "(c) " and
// ANNO give one item for the whole chunk, while COMT gives one item per comment record, each with
// the id "COMT".
std::optional<QList<IffTextItem>> read_aiff_text(QIODevice& device) {
    std::optional<QList<IffTextItem>> items;
    for (const IffChunk& chunk : list_iff_chunks(device, IffByteOrder::Big)) {
        const bool text = chunk.id == "NAME" || chunk.id == "AUTH" || chunk.id == "(c) " ||
                          chunk.id == "ANNO" || chunk.id == "COMT";
        if (text && !items)
            items.emplace();
        if (text && chunk.id != "COMT") {
            if (chunk.complete)
                items->append(
                    {chunk.id, decode_iff_text(strip_trailing_nuls(chunk_data(device, chunk)))});
            continue;
        }
        if (chunk.id != "COMT")
            continue;
        // A count, then per comment: time stamp, marker id, length, text, pad.
        const QByteArray data = chunk_data(device, chunk);
        if (data.size() < 2)
            continue;
        // The record count is bounded by the data as well, so an overstated count ends the loop
        // early.
        const int count = qFromBigEndian<quint16>(data.constData());
        qint64 offset = 2;
        for (int i = 0; i < count && data.size() - offset >= 8; ++i) {
            // The length sits after a four-byte time stamp and a two-byte marker id.
            const quint16 length = qFromBigEndian<quint16>(data.constData() + offset + 6);
            if (qint64(length) > data.size() - offset - 8)
                break;
            items->append(
                {chunk.id, decode_iff_text(strip_trailing_nuls(data.mid(offset + 8, length)))});
            // Records are padded to an even length, e.g. length 3 advances by 8 + 3 + 1 = 12.
            offset += 8 + length + (length & 1);
        }
    }
    return items;
}

// The first complete chunk of either spelling wins; the returned offset is that chunk's data,
// where the tag begins.
std::optional<qint64> find_id3_chunk(QIODevice& device, IffByteOrder order) {
    for (const IffChunk& chunk : list_iff_chunks(device, order))
        if ((chunk.id == "ID3 " || chunk.id == "id3 ") && chunk.complete)
            return chunk.offset + 8;
    return std::nullopt;
}

IffRewrite remove_riff_info(const QByteArray& file) {
    return rewrite_in_memory(file, IffByteOrder::Little, is_riff_info);
}

IffRewrite remove_aiff_text(const QByteArray& file) {
    return rewrite_in_memory(file, IffByteOrder::Big, is_aiff_text);
}

std::optional<QString> copy_without_riff_info(QIODevice& in, QIODevice& out) {
    return rewrite(in, out, IffByteOrder::Little, is_riff_info);
}

std::optional<QString> copy_without_aiff_text(QIODevice& in, QIODevice& out) {
    return rewrite(in, out, IffByteOrder::Big, is_aiff_text);
}

QString decode_iff_text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // One invalid sequence sends the whole byte string to Latin-1, which maps every byte, so
    // decoding never fails; e.g. a lone byte 0xE9 becomes "é".
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace tessaly::backend::audio_metadata
