#include "backend/src/audio_metadata/id3v2_raw_frames.h"

#include <QStringDecoder>
#include <taglib/id3v2framefactory.h>
#include <taglib/unknownframe.h>

namespace tessaly::backend::audio_metadata {
namespace {

// Frame::Header is a protected name in TagLib; its type is reached through
// the signature of the hook.
template <class T> struct first_argument;
template <class R, class C, class A> struct first_argument<R (C::*)(A) const> { using type = A; };

bool is_raw(const TagLib::ByteVector& id) {
    return id.size() == 4 && (id[0] == 'T' || id == "WXXX" || id == "COMM" || id == "USLT");
}

class RawTextFrameFactory : public TagLib::ID3v2::FrameFactory {
    using HeaderPointer = first_argument<decltype(&RawTextFrameFactory::updateFrame)>::type;

public:
    RawTextFrameFactory() = default;

protected:
    bool updateFrame(HeaderPointer header) const override {
        // The base converts ids of older versions (TT2 -> TIT2, TYER -> TDRC);
        // returning false afterwards makes the frame an UnknownFrame that
        // keeps its raw fields. TDAT and TIME arrive that way as well.
        const bool keep = FrameFactory::updateFrame(header);
        const TagLib::ByteVector id = header->frameID();
        if (id == "TYER")
            header->setFrameID("TDRC");
        else if (id == "TORY")
            header->setFrameID("TDOR");
        return keep && !is_raw(id);
    }
};

// Decodes the strings of one frame. UTF-16 strings each start with a
// byte-order mark; one without keeps the order of the string before it.
class StringDecoder {
public:
    explicit StringDecoder(char encoding)
        : m_encoding(encoding), m_wide(encoding == 1 || encoding == 2) {}

    int terminatorSize() const { return m_wide ? 2 : 1; }

    // Where the first terminator at or after `from` starts, or -1.
    qsizetype findTerminator(const QByteArray& bytes, qsizetype from) const {
        for (qsizetype i = from; i + terminatorSize() <= bytes.size(); i += terminatorSize())
            if (bytes[i] == 0 && (!m_wide || bytes[i + 1] == 0))
                return i;
        return -1;
    }

    QString decode(QByteArray piece) {
        if (!m_wide)
            return m_encoding == 3 ? QString::fromUtf8(piece) : QString::fromLatin1(piece);
        if (piece.size() >= 2 && quint8(piece[0]) == 0xFF && quint8(piece[1]) == 0xFE) {
            m_bigEndian = false;
            piece.remove(0, 2);
        } else if (piece.size() >= 2 && quint8(piece[0]) == 0xFE && quint8(piece[1]) == 0xFF) {
            m_bigEndian = true;
            piece.remove(0, 2);
        }
        QStringDecoder decoder(m_bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        return decoder(piece);
    }

    // The strings from `from` on; a terminator at the very end closes the
    // last one instead of starting an empty one.
    QList<QString> decodeAll(const QByteArray& bytes, qsizetype from) {
        QList<QString> pieces;
        qsizetype start = from;
        for (;;) {
            const qsizetype end = findTerminator(bytes, start);
            if (end < 0) {
                pieces.append(decode(bytes.mid(start)));
                return pieces;
            }
            pieces.append(decode(bytes.mid(start, end - start)));
            start = end + terminatorSize();
            if (start >= bytes.size())
                return pieces;
        }
    }

private:
    char m_encoding;
    bool m_wide;
    bool m_bigEndian = true; // UTF-16BE (encoding 2) carries no mark
};

} // namespace

const TagLib::ID3v2::FrameFactory* raw_text_frame_factory() {
    static RawTextFrameFactory factory;
    return &factory;
}

std::optional<RawTextFrame> decode_raw_text_frame(const TagLib::ID3v2::UnknownFrame& frame) {
    const TagLib::ByteVector data = frame.data();
    RawTextFrame text{QByteArray(frame.frameID().data(), frame.frameID().size()), {}, {}, {}};
    if (data.isEmpty())
        return std::nullopt;
    StringDecoder decoder(data[0]);
    QByteArray body(data.data() + 1, data.size() - 1);
    qsizetype offset = 0;
    if (text.id == "COMM" || text.id == "USLT") {
        if (body.size() < 3)
            return std::nullopt;
        text.language = body.left(3);
        offset = 3;
    }
    if (decoder.terminatorSize() == 2 && (body.size() - offset) % 2 == 1 && body.endsWith('\0'))
        body.chop(1); // a stray zero byte after UTF-16 text
    if (text.id == "TXXX" || text.id == "WXXX" || text.language) {
        // The description always ends with a terminator when a value follows.
        const qsizetype end = decoder.findTerminator(body, offset);
        text.description = decoder.decode(body.mid(offset, end < 0 ? -1 : end - offset));
        offset = end < 0 ? body.size() : end + decoder.terminatorSize();
    }
    if (text.id == "WXXX") {
        // The URL is always Latin-1 and ends at its terminator, if any.
        const QByteArray url = body.mid(offset);
        const qsizetype end = url.indexOf('\0');
        text.pieces = {QString::fromLatin1(end < 0 ? url : url.left(end))};
    } else if (offset >= body.size()) {
        text.pieces = {QString()};
    } else {
        text.pieces = decoder.decodeAll(body, offset);
    }
    return text;
}

} // namespace tessaly::backend::audio_metadata
