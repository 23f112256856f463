#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QIODevice;

// Vorbis comment blocks and FLAC metadata blocks, read and written by Tessaly
// itself: TagLib's comment view sorts and upper-cases the fields, drops empty
// values and renders a vendor string of its own.
namespace tessaly::backend::audio_metadata {

struct VorbisField {
    QString name; // as stored
    QString value;
};

// Parses a comment block (vendor, count, fields) starting at `offset`, in
// stored order. Fields without "=" are skipped; a block that ends early keeps
// the fields read so far.
QList<VorbisField> parse_comment_block(const QByteArray& block, qsizetype offset = 0);
// A comment block with an empty vendor string and the fields in order.
QByteArray render_comment_block(const QList<VorbisField>& fields);

struct FlacBlock {
    int type = 0; // 0 STREAMINFO, 1 PADDING, 4 VORBIS_COMMENT, 6 PICTURE, ...
    QByteArray data;
};

struct FlacLayout {
    qint64 streamOffset = 0; // where "fLaC" starts (after an ID3v2 tag)
    QList<FlacBlock> blocks;
    qint64 audioOffset = 0; // first byte after the last metadata block
};

// The metadata blocks of a FLAC stream, or nothing when the stream is damaged.
std::optional<FlacLayout> read_flac_layout(QIODevice& device);

// Serialises blocks with correct "last block" flags; nothing when a block is
// larger than a FLAC block can be (16 MiB).
std::optional<QByteArray> render_flac_blocks(const QList<FlacBlock>& blocks);

} // namespace tessaly::backend::audio_metadata
