#include "backend/src/audio_metadata/iff_chunks.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QtEndian>
#include <functional>

namespace tessaly::backend::audio_metadata {
namespace {

quint32 read_u32(const char* p, IffByteOrder order) {
    return order == IffByteOrder::Little ? qFromLittleEndian<quint32>(p)
                                         : qFromBigEndian<quint32>(p);
}

QByteArray strip_trailing_nuls(QByteArray bytes) {
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

// Reads a complete chunk's data; empty on a short read.
QByteArray chunk_data(QIODevice& device, const IffChunk& chunk) {
    if (!chunk.complete || !device.seek(chunk.offset + 8))
        return {};
    QByteArray data = device.read(chunk.size);
    return data.size() == qint64(chunk.size) ? data : QByteArray();
}

IffRewrite rewrite(const QByteArray& file, IffByteOrder order,
                   const std::function<bool(const QByteArray& id, const QByteArray& body)>& drop) {
    if (file.size() < 12)
        return {{}, QStringLiteral("Invalid IFF container.")};
    QByteArray out;
    out.reserve(file.size());
    out.append(file.constData(), 12);
    const qint64 total = file.size();
    qint64 offset = 12;
    while (total - offset >= 8) {
        const char* header = file.constData() + offset;
        const quint32 size = read_u32(header + 4, order);
        const qint64 end = offset + 8 + qint64(size) + (size & 1);
        if (end > total)
            return {{}, QStringLiteral("Invalid IFF chunk length.")};
        const QByteArray id(header, 4);
        const QByteArray body = QByteArray::fromRawData(header + 8, qint64(size));
        if (!drop(id, body))
            out.append(header, end - offset);
        offset = end;
    }
    out.append(file.constData() + offset, total - offset);
    const qint64 stored = qint64(out.size()) - 8;
    if (stored > qint64(0xFFFFFFFFu))
        return {{}, QStringLiteral("IFF container is too large.")};
    char size[4];
    if (order == IffByteOrder::Little)
        qToLittleEndian<quint32>(quint32(stored), size);
    else
        qToBigEndian<quint32>(quint32(stored), size);
    out.replace(4, 4, size, 4);
    return {out, std::nullopt};
}

} // namespace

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
        if (!chunk.complete)
            break;
        offset = end;
    }
    return chunks;
}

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
        qint64 offset = 4;
        while (data.size() - offset >= 8) {
            const quint32 size = read_u32(data.constData() + offset + 4, IffByteOrder::Little);
            if (qint64(size) > data.size() - offset - 8)
                break;
            items->append({data.mid(offset, 4),
                           decode_iff_text(strip_trailing_nuls(data.mid(offset + 8, size)))});
            offset += 8 + qint64(size) + (size & 1);
        }
    }
    return items;
}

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
        const int count = qFromBigEndian<quint16>(data.constData());
        qint64 offset = 2;
        for (int i = 0; i < count && data.size() - offset >= 8; ++i) {
            const quint16 length = qFromBigEndian<quint16>(data.constData() + offset + 6);
            if (qint64(length) > data.size() - offset - 8)
                break;
            items->append(
                {chunk.id, decode_iff_text(strip_trailing_nuls(data.mid(offset + 8, length)))});
            offset += 8 + length + (length & 1);
        }
    }
    return items;
}

std::optional<qint64> find_id3_chunk(QIODevice& device, IffByteOrder order) {
    for (const IffChunk& chunk : list_iff_chunks(device, order))
        if ((chunk.id == "ID3 " || chunk.id == "id3 ") && chunk.complete)
            return chunk.offset + 8;
    return std::nullopt;
}

IffRewrite remove_riff_info(const QByteArray& file) {
    return rewrite(file, IffByteOrder::Little, [](const QByteArray& id, const QByteArray& body) {
        return id == "LIST" && body.size() >= 4 && body.startsWith("INFO");
    });
}

IffRewrite remove_aiff_text(const QByteArray& file) {
    return rewrite(file, IffByteOrder::Big, [](const QByteArray& id, const QByteArray&) {
        return id == "NAME" || id == "AUTH" || id == "(c) " || id == "ANNO" || id == "COMT";
    });
}

QString decode_iff_text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace tessaly::backend::audio_metadata
