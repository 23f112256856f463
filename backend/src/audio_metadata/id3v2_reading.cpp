#include "backend/src/audio_metadata/id3v2_reading.h"

#include "backend/src/audio_metadata/id3v2_raw_frames.h"
#include "backend/src/audio_metadata/taglib_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/unknownframe.h>
#include <taglib/urllinkframe.h>

namespace tessaly::backend::audio_metadata {
namespace {

// A three-byte language code, unless it is "XXX", empty or not valid UTF-8.
std::optional<QString> language_of(const std::optional<QByteArray>& bytes) {
    const QByteArray raw = bytes.value_or(QByteArray());
    if (raw.size() != 3 || raw == "XXX" || raw.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(raw);
    return decoder.hasError() ? std::nullopt : std::optional(text);
}

std::optional<QString> non_empty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// A decoded frame and the frame it came from.
struct FrameText : RawTextFrame {
    const TagLib::ID3v2::Frame* frame = nullptr;
    bool userFrame() const { return id == "TXXX" || id == "WXXX"; }
};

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
            if (auto text = decode_raw_text_frame(*raw))
                texts.append({*text, frame});
        }
    }
    if (tag.header()->majorVersion() <= 3)
        merge_old_date(texts);

    // Frames that carry a semantic key, in frame order: text frames by id,
    // TXXX by description, comments, lyrics and URL frames.
    auto push_text = [&](const FrameText& text) {
        if (text.language) {
            const QString semantic =
                text.id == "COMM" ? QStringLiteral("Comment") : QStringLiteral("UnsyncLyrics");
            for (const QString& piece : text.pieces)
                push(semantic, piece, language_of(text.language), non_empty(*text.description));
            return;
        }
        const QString key = text.userFrame() ? *text.description : QString::fromLatin1(text.id);
        if (text.id == "WXXX")
            return;
        const auto semantic = semantic_key(TagType::Id3v2, key);
        if (!semantic || (text.userFrame() && is_id3v2_frame_id(key)))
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

    // Frames the vocabulary has no name for, one entry per value, unless an
    // entry of this tag already says the same (key compared ignoring case).
    QSet<QPair<QString, QString>> reported;
    for (qsizetype i = firstEntry; i < out.entries.size(); ++i)
        reported.insert({out.entries[i].originalKey.toLower(), out.entries[i].value});
    for (const FrameText& text : texts) {
        QString key;
        if (text.userFrame()) {
            key = *text.description;
        } else if (!text.language && !semantic_key(TagType::Id3v2, QString::fromLatin1(text.id))) {
            key = QString::fromLatin1(text.id);
        } else {
            continue;
        }
        const QString lower = key.toLower();
        for (const QString& piece : text.pieces) {
            if (!reported.contains({lower, piece}))
                out.entries.append({semantic_key(TagType::Id3v2, key), key, piece, std::nullopt,
                                    text.userFrame() ? non_empty(*text.description) : std::nullopt,
                                    TagType::Id3v2, tagIndex});
        }
    }
}

} // namespace tessaly::backend::audio_metadata
