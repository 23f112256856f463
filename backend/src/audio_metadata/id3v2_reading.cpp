#include "backend/src/audio_metadata/id3v2_reading.h"

#include "backend/src/audio_metadata/taglib_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

namespace tessaly::backend::audio_metadata {
namespace {

// Frame::Header is a protected name in TagLib; its type is reached through
// the signature of the hook.
template <class T> struct first_argument;
template <class R, class C, class A> struct first_argument<R (C::*)(A) const> { using type = A; };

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
        if (!keep)
            return false;
        return !(id.size() == 4 && (id[0] == 'T' || id == "WXXX"));
    }
};

// The text pieces of a raw frame's bytes in one of the four ID3v2 encodings.
QList<QString> decode_pieces(const QByteArray& bytes, char encoding) {
    QList<QString> pieces;
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = true;
        qsizetype start = 0;
        auto take = [&](qsizetype end) {
            QByteArray piece = bytes.mid(start, end - start);
            if (piece.size() >= 2 && quint8(piece[0]) == 0xFF && quint8(piece[1]) == 0xFE) {
                bigEndian = false;
                piece.remove(0, 2);
            } else if (piece.size() >= 2 && quint8(piece[0]) == 0xFE && quint8(piece[1]) == 0xFF) {
                bigEndian = true;
                piece.remove(0, 2);
            }
            QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
            pieces.append(decoder(piece));
        };
        qsizetype i = 0;
        for (; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == 0 && bytes[i + 1] == 0) {
                take(i);
                start = i + 2;
            }
        }
        take(i);
        return pieces;
    }
    for (const QByteArray& piece : bytes.split('\0'))
        pieces.append(encoding == 3 ? QString::fromUtf8(piece) : QString::fromLatin1(piece));
    return pieces;
}

// A three-byte language code, unless it is "XXX", empty or not valid UTF-8.
std::optional<QString> language_of(const TagLib::ByteVector& bytes) {
    const QByteArray raw(bytes.data(), bytes.size());
    if (raw.size() != 3 || raw == "XXX" || raw.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(raw);
    return decoder.hasError() ? std::nullopt : std::optional(text);
}

std::optional<QString> non_empty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// A frame reduced to what the entry rules need.
struct FrameText {
    QByteArray id;
    QString description; // TXXX and WXXX
    QList<QString> pieces;
    bool userFrame = false;
    const TagLib::ID3v2::Frame* frame = nullptr;
};

std::optional<FrameText> raw_text(const TagLib::ID3v2::UnknownFrame& frame) {
    const TagLib::ByteVector data = frame.data();
    FrameText text{
        QByteArray(frame.frameID().data(), frame.frameID().size()), {}, {}, false, nullptr};
    if (data.isEmpty())
        return std::nullopt;
    const char encoding = data[0];
    const QByteArray body(data.data() + 1, data.size() - 1);
    if (text.id == "WXXX") {
        // The description is encoded text, the URL is always Latin-1.
        const bool wide = encoding == 1 || encoding == 2;
        qsizetype end = -1;
        for (qsizetype i = 0; i + (wide ? 1 : 0) < body.size(); i += wide ? 2 : 1) {
            if (body[i] == 0 && (!wide || body[i + 1] == 0)) {
                end = i;
                break;
            }
        }
        const QByteArray description = end < 0 ? body : body.left(end);
        text.description = decode_pieces(description, encoding).value(0);
        text.pieces = {end < 0 ? QString() : QString::fromLatin1(body.mid(end + (wide ? 2 : 1)))};
        text.userFrame = true;
        return text;
    }
    text.pieces = decode_pieces(body, encoding);
    if (text.id == "TXXX") {
        text.description = text.pieces.takeFirst();
        if (text.pieces.isEmpty())
            text.pieces.append(QString());
        text.userFrame = true;
    }
    return text;
}

// ID3v2.3 keeps a date in TYER (read as TDRC), TDAT (DDMM) and TIME (HHMM).
// Writers often end each text with a terminator, so only the first piece of
// each frame is looked at.
void merge_old_date(QList<FrameText>& frames) {
    auto find = [&](const char* id) {
        for (qsizetype i = 0; i < frames.size(); ++i)
            if (frames[i].id == id && !frames[i].pieces.isEmpty())
                return i;
        return qsizetype(-1);
    };
    const qsizetype year = find("TDRC"), date = find("TDAT"), time = find("TIME");
    static const QRegularExpression four(QStringLiteral("^\\d{4}$"));
    if (year < 0 || date < 0 || !four.match(frames[year].pieces[0]).hasMatch() ||
        !four.match(frames[date].pieces[0]).hasMatch())
        return;
    const QString ddmm = frames[date].pieces[0];
    QString merged = frames[year].pieces[0] + u'-' + ddmm.mid(2, 2) + u'-' + ddmm.left(2);
    const bool withTime = time >= 0 && four.match(frames[time].pieces[0]).hasMatch();
    if (withTime) {
        const QString hhmm = frames[time].pieces[0];
        merged += u'T' + hhmm.left(2) + u':' + hhmm.mid(2, 2);
    }
    frames[year].pieces[0] = merged;
    QList<qsizetype> drop{date};
    if (withTime)
        drop.append(time);
    std::sort(drop.begin(), drop.end(), std::greater<>());
    for (qsizetype index : drop)
        frames.removeAt(index);
}

// Number/total frames read as two semantic keys.
const char* total_key_of(const QByteArray& id) {
    if (id == "TRCK")
        return "TrackTotal";
    if (id == "TPOS")
        return "DiscTotal";
    if (id == "MVIN")
        return "MovementTotal";
    return nullptr;
}

} // namespace

const TagLib::ID3v2::FrameFactory* raw_text_frame_factory() {
    static RawTextFrameFactory factory;
    return &factory;
}

QList<QString> split_at_nul(const QString& text) {
    return text.split(QChar(0));
}

void append_id3v2_entries(const TagLib::ID3v2::Tag& tag, int tagIndex, FileMetadata& out) {
    using namespace TagLib::ID3v2;
    const qsizetype firstEntry = out.entries.size();
    auto push = [&](const QString& semantic, const QString& value, std::optional<QString> language,
                    std::optional<QString> description) {
        out.entries.append({semantic, native_key(TagType::Id3v2, semantic).value_or(semantic),
                            value, std::move(language), std::move(description), TagType::Id3v2,
                            tagIndex});
    };

    // Text frames are decoded first, so that an old-style date can be merged.
    QList<FrameText> texts;
    for (Frame* frame : tag.frameList()) {
        if (auto* raw = dynamic_cast<UnknownFrame*>(frame)) {
            const TagLib::ByteVector id = raw->frameID();
            if (id.size() == 4 && (id[0] == 'T' || id == "WXXX"))
                if (auto text = raw_text(*raw)) {
                    text->frame = frame;
                    texts.append(*text);
                }
        }
    }
    if (tag.header()->majorVersion() <= 3)
        merge_old_date(texts);

    // Frames that carry a semantic key, in frame order: text frames by id,
    // TXXX by description, comments, lyrics and URL frames.
    auto push_text = [&](const FrameText& text) {
        const QString key = text.userFrame ? text.description : QString::fromLatin1(text.id);
        if (text.userFrame && text.id == "WXXX")
            return;
        const auto semantic = semantic_key(TagType::Id3v2, key);
        if (!semantic || (text.userFrame && is_id3v2_frame_id(key)))
            return; // a TXXX described like a frame id is no such frame
        const char* totalKey = total_key_of(text.id);
        for (const QString& piece : text.pieces) {
            const qsizetype slash = totalKey ? piece.indexOf(u'/') : -1;
            if (slash < 0) {
                push(*semantic, piece, std::nullopt, std::nullopt);
            } else {
                push(*semantic, piece.left(slash), std::nullopt, std::nullopt);
                push(QString::fromLatin1(totalKey), piece.mid(slash + 1), std::nullopt,
                     std::nullopt);
            }
        }
    };
    for (Frame* frame : tag.frameList()) {
        if (dynamic_cast<UnknownFrame*>(frame)) {
            for (const FrameText& text : texts)
                if (text.frame == frame)
                    push_text(text);
        } else if (auto* comment = dynamic_cast<CommentsFrame*>(frame)) {
            for (const QString& piece : split_at_nul(qstring(comment->text())))
                push(QStringLiteral("Comment"), piece, language_of(comment->language()),
                     non_empty(qstring(comment->description())));
        } else if (auto* lyrics = dynamic_cast<UnsynchronizedLyricsFrame*>(frame)) {
            for (const QString& piece : split_at_nul(qstring(lyrics->text())))
                push(QStringLiteral("UnsyncLyrics"), piece, language_of(lyrics->language()),
                     non_empty(qstring(lyrics->description())));
        } else if (auto* picture = dynamic_cast<AttachedPictureFrame*>(frame)) {
            const TagLib::ByteVector data = picture->picture();
            out.pictures.append({qstring(picture->mimeType()), int(picture->type()),
                                 qstring(picture->description()),
                                 QByteArray(data.data(), data.size()), tagIndex});
        } else if (auto* url = dynamic_cast<UrlLinkFrame*>(frame)) {
            const QByteArray id(frame->frameID().data(), frame->frameID().size());
            if (auto semantic = semantic_key(TagType::Id3v2, QString::fromLatin1(id)))
                push(*semantic, qstring(url->url()), std::nullopt, std::nullopt);
        }
    }

    // Frames the vocabulary has no name for, unless an entry of this tag
    // already says the same (key compared ignoring case).
    QSet<QPair<QString, QString>> reported;
    for (qsizetype i = firstEntry; i < out.entries.size(); ++i)
        reported.insert({out.entries[i].originalKey.toLower(), out.entries[i].value});
    for (const FrameText& text : texts) {
        QString key;
        if (text.userFrame) {
            key = text.description;
        } else if (!semantic_key(TagType::Id3v2, QString::fromLatin1(text.id))) {
            key = QString::fromLatin1(text.id);
        } else {
            continue;
        }
        const QString lower = key.toLower();
        const bool known =
            std::all_of(text.pieces.begin(), text.pieces.end(), [&](const QString& piece) {
                return reported.contains({lower, piece});
            });
        if (known)
            continue;
        out.entries.append({semantic_key(TagType::Id3v2, key), key, text.pieces.join(QChar(0)),
                            std::nullopt,
                            text.userFrame ? non_empty(text.description) : std::nullopt,
                            TagType::Id3v2, tagIndex});
    }
}

} // namespace tessaly::backend::audio_metadata
