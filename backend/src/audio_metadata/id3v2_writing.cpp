#include "backend/src/audio_metadata/id3v2_writing.h"

#include "backend/src/audio_metadata/taglib_text.h"

#include <QHash>
#include <QRegularExpression>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

namespace tessaly::backend::audio_metadata {
namespace {

using namespace TagLib::ID3v2;

TagLib::ByteVector frame_id(const QString& id) {
    const QByteArray latin = id.toLatin1();
    return TagLib::ByteVector(latin.constData(), uint(latin.size()));
}

// TagLib writes a frame as UTF-16 in 2.3 when one of its texts is not Latin-1.
bool needs_utf16(const QList<QString>& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    });
}

// The values of one frame as one NUL-separated text. In 2.3 every UTF-16
// string starts with its own byte-order mark, a list's later values too:
// readers decode each value on its own and TagLib rejects one without a mark.
// TagLib writes a mark only at the start of a text, so each later value
// starts with U+FEFF, which TagLib's little-endian UTF-16 writes as that mark
// (FF FE). A NUL that ends a frame is read as a terminator, so a last empty
// value gets one after it.
TagLib::String frame_text(const QList<QString>& values, bool utf16) {
    QString text = values.join(utf16 ? QStringLiteral(u"\0\uFEFF") : QString(QChar(0)));
    if (values.size() > 1 && values.last().isEmpty())
        text += QChar(0);
    return tstring(text);
}

// Fills a tag with frames created as Latin-1 (TagLib widens them to UTF-16
// when a value needs it; frames created as UTF-8 would always be UTF-16 in
// 2.3). Each frame holds one text: a list of several texts would make
// TagLib fold genres into one reference list on the way to 2.3.
class FrameFiller {
public:
    explicit FrameFiller(Tag& tag) : m_tag(tag) {}

    // Values for an id that already has a frame are added to it.
    void addText(const QString& id, const QList<QString>& values) {
        const TagLib::ByteVector key = frame_id(id);
        const FrameList& same = m_tag.frameList(key); // a reference: see fill_id3v2_tag
        auto* frame =
            same.isEmpty() ? nullptr : dynamic_cast<TextIdentificationFrame*>(same.front());
        if (!frame) {
            frame = new TextIdentificationFrame(key, TagLib::String::Latin1);
            m_tag.addFrame(frame);
        }
        QList<QString>& all = m_values[frame];
        all += values;
        frame->setText(frame_text(all, needs_utf16(all)));
    }

    // Items with a TXXX-only key merge their values; user texts replace.
    void addUserText(const QString& description, const QList<QString>& values, bool replace) {
        auto* frame = UserTextIdentificationFrame::find(&m_tag, tstring(description));
        if (frame && replace) {
            m_values.remove(frame);
            m_tag.removeFrame(frame);
            frame = nullptr;
        }
        if (!frame) {
            frame = new UserTextIdentificationFrame(TagLib::String::Latin1);
            frame->setDescription(tstring(description));
            m_tag.addFrame(frame);
        }
        QList<QString>& all = m_values[frame];
        all += values;
        frame->setText(frame_text(all, needs_utf16(all + QList<QString>{description})));
    }

    void addCommentOrLyrics(const QString& id, const QList<QString>& values,
                            const QByteArray& language, const QString& description) {
        const TagLib::String text =
            frame_text(values, needs_utf16(values + QList<QString>{description}));
        const TagLib::ByteVector lang(language.constData(), 3);
        if (id == u"COMM") {
            auto* comment = new CommentsFrame(TagLib::String::Latin1);
            comment->setLanguage(lang);
            comment->setDescription(tstring(description));
            comment->setText(text);
            m_tag.addFrame(comment);
        } else {
            auto* lyrics = new UnsynchronizedLyricsFrame(TagLib::String::Latin1);
            lyrics->setLanguage(lang);
            lyrics->setDescription(tstring(description));
            lyrics->setText(text);
            m_tag.addFrame(lyrics);
        }
    }

    void addUrl(const QString& id, const QList<QString>& values) {
        auto* frame = new UrlLinkFrame(frame_id(id));
        frame->setUrl(tstring(values.join(QChar(0))));
        m_tag.addFrame(frame);
    }

private:
    Tag& m_tag;
    QHash<const Frame*, QList<QString>> m_values; // what each text frame holds so far
};

// 2.3 carries a date as year, day and month, and time; anything else goes to
// a TXXX "DATE" beside the year so that nothing is lost.
void add_recording_date(FrameFiller& frames, const QList<QString>& values) {
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})(?:-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}))?)?$"));
    const auto match = iso.match(values.value(0));
    if (values.size() == 1 && match.hasMatch()) {
        frames.addText(QStringLiteral("TYER"), {match.captured(1)});
        if (match.hasCaptured(2))
            frames.addText(QStringLiteral("TDAT"), {match.captured(3) + match.captured(2)});
        if (match.hasCaptured(4))
            frames.addText(QStringLiteral("TIME"), {match.captured(4) + match.captured(5)});
        return;
    }
    static const QRegularExpression year(QStringLiteral("^\\d{4}"));
    const auto yearMatch = year.match(values.value(0));
    if (yearMatch.hasMatch())
        frames.addText(QStringLiteral("TYER"), {yearMatch.captured(0)});
    frames.addUserText(QStringLiteral("DATE"), values, false);
}

void add_original_date(FrameFiller& frames, const QList<QString>& values) {
    static const QRegularExpression year(QStringLiteral("^\\d{4}"));
    const auto match = year.match(values.value(0));
    if (match.hasMatch())
        frames.addText(QStringLiteral("TORY"), {match.captured(0)});
    if (values.size() != 1 || values[0].size() != 4 || !match.hasMatch())
        frames.addUserText(QStringLiteral("ORIGINALDATE"), values, false);
}

// Frames that exist only in 2.4: TagLib drops them when writing 2.3.
std::optional<QString> replacement_for_v24_only(const QString& id) {
    static const QStringList ids = {QStringLiteral("TDRL"), QStringLiteral("TMOO"),
                                    QStringLiteral("TSST"), QStringLiteral("TPRO"),
                                    QStringLiteral("TDTG"), QStringLiteral("TDEN"),
                                    QStringLiteral("TIPL"), QStringLiteral("TMCL")};
    if (!ids.contains(id))
        return std::nullopt;
    // The Vorbis name of the same key is the description other programs know.
    if (auto semantic = semantic_key(TagType::Id3v2, id))
        if (auto vorbis = native_key(TagType::VorbisComments, *semantic))
            return vorbis;
    return id;
}

// TagLib's 2.3 downgrade reads a genre text that starts with a number as one
// ID3v1 genre reference and drops the rest of the list: such genres are
// written as the references "(12)" that 2.3 means by them.
QList<QString> genre_references(QList<QString> values) {
    static const QRegularExpression reference(QStringLiteral("^(\\d{1,3}|RX|CR)$"));
    for (QString& value : values)
        if (reference.match(value).hasMatch() && value.toInt() <= 255)
            value = u'(' + value + u')';
    return values;
}

void add_item(FrameFiller& frames, const QString& native, const QList<QString>& values,
              const std::optional<QString>& language, const std::optional<QString>& description) {
    if (native == u"COMM" || native == u"USLT") {
        const QByteArray lang =
            language && language->toUtf8().size() == 3 ? language->toUtf8() : "XXX";
        return frames.addCommentOrLyrics(native, values, lang, description.value_or(QString()));
    }
    if (!is_id3v2_frame_id(native) || native == u"POPM" || native == u"PCST")
        return frames.addUserText(native, values, false);
    if (native.startsWith(u'W'))
        return frames.addUrl(native, values);
    if (native == u"TDRC")
        return add_recording_date(frames, values);
    if (native == u"TDOR")
        return add_original_date(frames, values);
    if (auto replacement = replacement_for_v24_only(native))
        return frames.addUserText(*replacement, values, false);
    if (native == u"TCON")
        return frames.addText(native, genre_references(values));
    frames.addText(native, values);
}

} // namespace

void fill_id3v2_tag(Tag& tag, const QList<PlanEntry>& entries,
                    const QList<StoredPicture>& pictures) {
    // Never copy a TagLib frame list: copies share its auto-delete flag.
    while (!tag.frameList().isEmpty())
        tag.removeFrame(tag.frameList().front(), true);

    FrameFiller frames(tag);
    QList<QPair<QString, QList<QString>>> userTexts;
    for (const PlanEntry& entry : entries) {
        const QString joined = entry.values.join(QChar(0));
        if (joined.isEmpty())
            continue;
        if (entry.key.compare(u"TRCK", Qt::CaseInsensitive) == 0 && joined.contains(u'/')) {
            const qsizetype slash = joined.indexOf(u'/');
            const QString number = joined.left(slash);
            const QString total = joined.mid(slash + 1);
            const QString text = total.isEmpty() ? number : number + u'/' + total;
            if (!text.isEmpty())
                frames.addText(QStringLiteral("TRCK"), {text});
            continue;
        }
        const auto semantic = semantic_key(TagType::Id3v2, entry.key);
        if (!semantic) {
            userTexts.append({entry.key, joined.split(QChar(0))});
            continue;
        }
        const QString native = native_key(TagType::Id3v2, *semantic).value_or(entry.key);
        add_item(frames, native, joined.split(QChar(0)), entry.language, entry.description);
    }
    for (const auto& [description, values] : userTexts)
        frames.addUserText(description, values, true);

    for (const StoredPicture& picture : pictures) {
        if (picture.typeCode == 1 || picture.typeCode == 2) {
            std::vector<Frame*> same;
            for (Frame* frame : tag.frameList("APIC")) {
                auto* apic = dynamic_cast<AttachedPictureFrame*>(frame);
                if (apic && int(apic->type()) == picture.typeCode)
                    same.push_back(frame);
            }
            for (Frame* frame : same)
                tag.removeFrame(frame, true);
        }
        auto* frame = new AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::Latin1);
        frame->setMimeType(tstring(picture.mimeType));
        frame->setType(AttachedPictureFrame::Type(picture.typeCode));
        frame->setDescription(tstring(picture.description));
        frame->setPicture(TagLib::ByteVector(picture.data.constData(), uint(picture.data.size())));
        tag.addFrame(frame);
    }
}

} // namespace tessaly::backend::audio_metadata
