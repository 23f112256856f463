#include "backend/src/audio_metadata/id3v2_writing.h"

#include "backend/src/audio_metadata/taglib_text.h"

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

TagLib::StringList string_list(const QList<QString>& values) {
    TagLib::StringList list;
    for (const QString& value : values)
        list.append(tstring(value));
    return list;
}

TagLib::ByteVector frame_id(const QString& id) {
    const QByteArray latin = id.toLatin1();
    return TagLib::ByteVector(latin.constData(), uint(latin.size()));
}

// Latin-1 frames are widened by TagLib when a value needs it; frames created
// as UTF-8 would always become UTF-16 in 2.3.
void add_text(Tag& tag, const QString& id, const QList<QString>& values) {
    const TagLib::ByteVector key = frame_id(id);
    const FrameList& same = tag.frameList(key); // a reference: see fill_id3v2_tag
    if (!same.isEmpty()) {
        auto* frame = dynamic_cast<TextIdentificationFrame*>(same.front());
        if (frame) {
            TagLib::StringList merged = frame->fieldList();
            merged.append(string_list(values));
            frame->setText(merged);
            return;
        }
    }
    auto* frame = new TextIdentificationFrame(key, TagLib::String::Latin1);
    frame->setText(string_list(values));
    tag.addFrame(frame);
}

// Items with a TXXX-only key merge their values; user texts replace.
void add_user_text(Tag& tag, const QString& description, const QList<QString>& values,
                   bool replace) {
    auto* existing = UserTextIdentificationFrame::find(&tag, tstring(description));
    if (existing && !replace) {
        TagLib::StringList merged = existing->fieldList();
        if (!merged.isEmpty())
            merged.erase(merged.begin()); // the description
        merged.append(string_list(values));
        existing->setText(merged);
        return;
    }
    if (existing)
        tag.removeFrame(existing);
    tag.addFrame(new UserTextIdentificationFrame(tstring(description), string_list(values),
                                                 TagLib::String::Latin1));
}

// 2.3 carries a date as year, day and month, and time; anything else goes to
// a TXXX "DATE" beside the year so that nothing is lost.
void add_recording_date(Tag& tag, const QList<QString>& values) {
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})(?:-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}))?)?$"));
    const auto match = iso.match(values.value(0));
    if (values.size() == 1 && match.hasMatch()) {
        add_text(tag, QStringLiteral("TYER"), {match.captured(1)});
        if (match.hasCaptured(2))
            add_text(tag, QStringLiteral("TDAT"), {match.captured(3) + match.captured(2)});
        if (match.hasCaptured(4))
            add_text(tag, QStringLiteral("TIME"), {match.captured(4) + match.captured(5)});
        return;
    }
    static const QRegularExpression year(QStringLiteral("^\\d{4}"));
    const auto yearMatch = year.match(values.value(0));
    if (yearMatch.hasMatch())
        add_text(tag, QStringLiteral("TYER"), {yearMatch.captured(0)});
    add_user_text(tag, QStringLiteral("DATE"), values, false);
}

void add_original_date(Tag& tag, const QList<QString>& values) {
    static const QRegularExpression year(QStringLiteral("^\\d{4}"));
    const auto match = year.match(values.value(0));
    if (match.hasMatch())
        add_text(tag, QStringLiteral("TORY"), {match.captured(0)});
    if (values.size() != 1 || values[0].size() != 4 || !match.hasMatch())
        add_user_text(tag, QStringLiteral("ORIGINALDATE"), values, false);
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

void add_item(Tag& tag, const QString& native, const QList<QString>& values,
              const std::optional<QString>& language, const std::optional<QString>& description) {
    const TagLib::String text = tstring(values.join(QChar(0)));
    const QByteArray lang = language && language->toUtf8().size() == 3 ? language->toUtf8() : "XXX";
    if (native == u"COMM" || native == u"USLT") {
        Frame* frame = nullptr;
        if (native == u"COMM") {
            auto* comment = new CommentsFrame(TagLib::String::Latin1);
            comment->setLanguage(TagLib::ByteVector(lang.constData(), 3));
            comment->setDescription(tstring(description.value_or(QString())));
            comment->setText(text);
            frame = comment;
        } else {
            auto* lyrics = new UnsynchronizedLyricsFrame(TagLib::String::Latin1);
            lyrics->setLanguage(TagLib::ByteVector(lang.constData(), 3));
            lyrics->setDescription(tstring(description.value_or(QString())));
            lyrics->setText(text);
            frame = lyrics;
        }
        tag.addFrame(frame);
        return;
    }
    if (!is_id3v2_frame_id(native) || native == u"POPM" || native == u"PCST") {
        add_user_text(tag, native, values, false);
        return;
    }
    if (native.startsWith(u'W')) {
        auto* frame = new UrlLinkFrame(frame_id(native));
        frame->setUrl(text);
        tag.addFrame(frame);
        return;
    }
    if (native == u"TDRC")
        return add_recording_date(tag, values);
    if (native == u"TDOR")
        return add_original_date(tag, values);
    if (auto replacement = replacement_for_v24_only(native))
        return add_user_text(tag, *replacement, values, false);
    if (native == u"TCON") {
        // One text holding the NUL separators: TagLib turns a genre list
        // into "(n)Text" references for 2.3 and keeps only one free text.
        auto* frame = new TextIdentificationFrame("TCON", TagLib::String::Latin1);
        frame->setText(text);
        tag.addFrame(frame);
        return;
    }
    add_text(tag, native, values);
}

} // namespace

void fill_id3v2_tag(Tag& tag, const QList<PlanEntry>& entries,
                    const QList<StoredPicture>& pictures) {
    // Never copy a TagLib frame list: copies share its auto-delete flag.
    while (!tag.frameList().isEmpty())
        tag.removeFrame(tag.frameList().front(), true);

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
                add_text(tag, QStringLiteral("TRCK"), {text});
            continue;
        }
        const auto semantic = semantic_key(TagType::Id3v2, entry.key);
        if (!semantic) {
            userTexts.append({entry.key, joined.split(QChar(0))});
            continue;
        }
        const QString native = native_key(TagType::Id3v2, *semantic).value_or(entry.key);
        add_item(tag, native, joined.split(QChar(0)), entry.language, entry.description);
    }
    for (const auto& [description, values] : userTexts)
        add_user_text(tag, description, values, true);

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
