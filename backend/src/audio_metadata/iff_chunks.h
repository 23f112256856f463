#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QIODevice;

// Tessaly's own handling of RIFF (WAV) and AIFF chunk files: listing the
// top-level chunks, reading the RIFF INFO list and the AIFF text chunks, and
// rewriting a file without them. TagLib sorts RIFF INFO and cannot see AIFF
// text chunks at all, so both sides are done here.
namespace tessaly::backend::audio_metadata {

enum class IffByteOrder { Little, Big }; // RIFF is little-endian, AIFF big-endian

struct IffChunk {
    QByteArray id;        // four bytes
    qint64 offset = 0;    // of the chunk header
    quint32 size = 0;     // as stored, without the header and the pad byte
    bool complete = true; // false when the file ends inside the chunk
};

// The top-level chunks after the 12-byte container header, in stored order.
// Tolerant: stops at the first chunk that reaches past the end of the device
// (listed with complete = false).
QList<IffChunk> list_iff_chunks(QIODevice& device, IffByteOrder order);

// One text item of a RIFF INFO list or an AIFF text chunk.
struct IffTextItem {
    QByteArray id;
    QString value; // trailing NULs removed
};
// Nothing when the file holds no INFO list (or no AIFF text chunk).
std::optional<QList<IffTextItem>> read_riff_info(QIODevice& device);
std::optional<QList<IffTextItem>> read_aiff_text(QIODevice& device);
// The file offset of the ID3v2 tag held in an "ID3 " or "id3 " chunk.
std::optional<qint64> find_id3_chunk(QIODevice& device, IffByteOrder order);

// The result of a rewrite: the new file content, or one of Tessaly's texts
// "Invalid IFF container.", "Invalid IFF chunk length." or "IFF container is
// too large.".
struct IffRewrite {
    QByteArray content;
    std::optional<QString> error;
};
// Drops every "LIST" chunk of list type "INFO"; other chunks stay byte for byte.
IffRewrite remove_riff_info(const QByteArray& file);
// Drops the AIFF text chunks NAME, AUTH, "(c) ", ANNO and COMT.
IffRewrite remove_aiff_text(const QByteArray& file);

// The same rewrites from one device into another, a block at a time, so that
// a large track is never held in memory. Every length is checked before
// anything is written; the error text (one of the three above, or the
// device's) or nothing.
std::optional<QString> copy_without_riff_info(QIODevice& in, QIODevice& out);
std::optional<QString> copy_without_aiff_text(QIODevice& in, QIODevice& out);

// Bytes as UTF-8 when they are valid UTF-8, else as Latin-1.
QString decode_iff_text(const QByteArray& bytes);

} // namespace tessaly::backend::audio_metadata
