/*
 * Rewrites the item list of an MP4 tag from a metadata plan through TagLib. save_mp4 merges the
 * plan's entries per key, keeping the order in which keys first appear. It then removes every
 * existing item and writes one item per key, built by item_of, followed by all given pictures as
 * one covr list. item_of passes text atoms through as string lists and parses number atoms with
 * number_item; atom_key checks each key before it is written.
 */
#include "backend/src/audio_metadata/mp4_writing.h"

#include "backend/src/audio_metadata/file_type.h"
#include "backend/src/audio_metadata/taglib_text.h"
#include "core/failure.h"

#include <QHash>
#include <algorithm>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

namespace tessaly::backend::audio_metadata {
namespace {

using namespace Qt::StringLiterals;

// A key with this prefix is a freeform atom, and its name past the prefix may have any length.
const QString kFreeformPrefix = u"----:"_s;

// Atoms whose data is a number rather than text; their values are parsed.
enum class AtomKind { Text, IntPair, Integer, Flag, Byte };

// Any atom not listed here, freeform ones included, is written as text.
AtomKind atom_kind(const QString& key) {
    if (key == u"trkn" || key == u"disk")
        return AtomKind::IntPair;
    if (key == u"tmpo")
        return AtomKind::Integer;
    if (key == u"cpil" || key == u"pgap" || key == u"pcst")
        return AtomKind::Flag;
    if (key == u"stik" || key == u"rtng")
        return AtomKind::Byte;
    return AtomKind::Text;
}

// A standard atom name is four Latin-1 characters ("©nam" holds 0xA9);
// TagLib keeps MP4 keys as Latin-1 strings.
TagLib::String atom_key(const QString& key) {
    // The bare prefix "----:" with nothing after it is not freeform, so it then fails the
    // four-character test.
    const bool freeform = key.startsWith(kFreeformPrefix) && key.size() > kFreeformPrefix.size();
    bool latin1 = true;
    for (QChar c : key)
        latin1 = latin1 && c.unicode() >= 0x20 && c.unicode() <= 0xFF;
    // For example, "©nam" passes because © is 0xA9 and the length is 4, while "nam" or a key
    // holding a control character throws.
    if (!latin1 || (!freeform && key.size() != 4))
        throw Failure(u"Invalid MP4 atom name: "_s + key);
    if (freeform)
        return tstring(key);
    return TagLib::String(key.toLatin1().toStdString(), TagLib::String::Latin1);
}

std::optional<TagLib::MP4::Item> number_item(AtomKind kind, const QString& value) {
    const QString text = value.trimmed();
    bool ok = false;
    // For example, "3/12" gives the pair (3, 12) and "3" gives (3, 0), while "3/4/5", "x/2" and
    // "3/x" give nothing.
    if (kind == AtomKind::IntPair) {
        const QStringList parts = text.split(u'/');
        const int first = parts.value(0).trimmed().toInt(&ok);
        if (!ok || parts.size() > 2)
            return std::nullopt;
        const int second = parts.size() == 2 ? parts[1].trimmed().toInt(&ok) : 0;
        return ok ? std::optional(TagLib::MP4::Item(first, second)) : std::nullopt;
    }
    if (kind == AtomKind::Flag) {
        // A flag never fails to parse: any text but "1" or "true", in any case, is written as
        // false.
        const bool set = text == u"1" || text.compare(u"true"_s, Qt::CaseInsensitive) == 0;
        return TagLib::MP4::Item(set);
    }
    const int number = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    if (kind == AtomKind::Byte)
        return TagLib::MP4::Item(static_cast<unsigned char>(std::clamp(number, 0, 255)));
    return TagLib::MP4::Item(number);
}

// Several entries of one key (languages, descriptions) become one item with
// every value; a number atom keeps its first readable value.
std::optional<TagLib::MP4::Item> item_of(const QString& key, const QStringList& values) {
    const AtomKind kind = atom_kind(key);
    if (kind == AtomKind::Text) {
        TagLib::StringList list;
        for (const QString& value : values)
            list.append(tstring(value));
        return TagLib::MP4::Item(list);
    }
    // Values that do not parse are skipped. When none parses, the key is left out of the tag.
    for (const QString& value : values)
        if (auto item = number_item(kind, value))
            return item;
    return std::nullopt;
}

} // namespace

void save_mp4(const QString& path, const QList<PlanEntry>& entries,
              const QList<StoredPicture>& pictures) {
    QList<QString> keys;
    QHash<QString, QStringList> values;
    for (const PlanEntry& entry : entries) {
        QStringList kept;
        // Empty values are dropped, and so is any value an earlier entry already gave the same
        // key. An entry left with nothing adds no key.
        for (const QString& value : entry.values)
            if (!value.isEmpty() && !values[entry.key].contains(value))
                kept.append(value);
        if (kept.isEmpty())
            continue;
        if (!keys.contains(entry.key))
            keys.append(entry.key);
        values[entry.key] += kept;
    }

    const QByteArray name = taglib_file_name(path);
    TagLib::MP4::File file(name.constData(), false);
    if (!file.isValid())
        throw Failure(u"Could not read the tags of the file."_s);
    TagLib::MP4::Tag* tag = file.tag();
    TagLib::StringList existing;
    // Keys are gathered first so the item map is not changed while it is being walked. The old
    // covr item goes too, so pictures not passed in are lost.
    for (const auto& item : tag->itemMap())
        existing.append(item.first);
    for (const TagLib::String& key : existing)
        tag->removeItem(key);

    for (const QString& key : keys)
        if (const auto item = item_of(key, values.value(key)))
            tag->setItem(atom_key(key), *item);

    TagLib::MP4::CoverArtList covers;
    for (const StoredPicture& picture : pictures) {
        // Only "image/png" is marked PNG; every other MIME type is tagged JPEG.
        const auto format = picture.mimeType == u"image/png" ? TagLib::MP4::CoverArt::PNG
                                                             : TagLib::MP4::CoverArt::JPEG;
        covers.append(TagLib::MP4::CoverArt(
            format, TagLib::ByteVector(picture.data.constData(), uint(picture.data.size()))));
    }
    // With no pictures, no covr item is written at all.
    if (!covers.isEmpty())
        tag->setItem("covr", TagLib::MP4::Item(covers));
    if (!file.save())
        throw Failure(u"Could not save the tags to the file."_s);
}

} // namespace tessaly::backend::audio_metadata
