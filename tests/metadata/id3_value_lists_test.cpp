// Lists of values in ID3v2.3 as other programs read them: every UTF-16 value
// starts with its own byte-order mark, Latin-1 lists stay Latin-1.
#include "tests/metadata/metadata_fixtures.h"
#include "tests/metadata/other_taggers.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace tessaly::test;

namespace {

// Builds one plan entry; "language" is added only when one is given.
QJsonObject entry(const QString& key, const QStringList& values, const QString& language = {}) {
    QJsonObject o{{u"key"_qs, key}, {u"values"_qs, QJsonArray::fromStringList(values)}};
    if (!language.isEmpty())
        o.insert(u"language"_qs, language);
    return o;
}

// Returns the fields of the first frame with this id as UTF-8 text; the list is empty when there
// is no such frame or it is not a text identification frame.
QStringList fieldsOf(TagLib::ID3v2::Tag& tag, const char* id) {
    QStringList fields;
    const auto& frames = tag.frameList(id);
    if (auto* frame = frames.isEmpty()
                          ? nullptr
                          : dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames.front()))
        for (const auto& field : frame->fieldList())
            fields << QString::fromStdString(field.to8Bit(true));
    return fields;
}

// A value after the first as it must follow the separator: its own mark.
QByteArray markedUtf16(const QString& value) {
    // The two zero bytes are the UTF-16 terminator of the value before, and FF FE is the new
    // value's own byte-order mark. The value's UTF-16 units follow as they lie in memory.
    return QByteArray("\0\0\xFF\xFE", 4) +
           QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
}

TEST(Id3Writer, GivesEveryUtf16ValueItsOwnByteOrderMark) {
    QTemporaryDir dir;
    const QString track = makeTrack(dir, u"t.mp3"_qs);
    // TCON and TPE1 need UTF-16 for their Greek letters, while TCOM fits Latin-1 and must stay so.
    // COMM and USLT carry the language "deu", and NARRATOR is not a standard frame id.
    const QJsonArray entries{entry(u"TCON"_qs, {u"Hörspiel"_qs, u"Ελληνικά"_qs, u"Fantasy"_qs}),
                             entry(u"TPE1"_qs, {u"Jördis"_qs, u"Βeta"_qs}),
                             entry(u"TCOM"_qs, {u"Jördis"_qs, u"Bärbel"_qs}), // Latin-1 only
                             entry(u"COMM"_qs, {u"Über Ωmega"_qs, u"Zweite Zeile"_qs}, u"deu"_qs),
                             entry(u"USLT"_qs, {u"Erste"_qs, u"Ωmega Zeile"_qs}, u"deu"_qs),
                             entry(u"NARRATOR"_qs, {u"Ånna"_qs, u"Ωlaf"_qs})};
    const QJsonObject plan{{u"entries"_qs, entries}, {u"pictureIndices"_qs, QJsonArray()}};
    const CommandResult written = writeMetadata(track, u"mp3"_qs, plan);
    ASSERT_FALSE(written.error) << written.error->toStdString();

    const QByteArray bytes = readAll(track);
    // Only second and later values are searched, since a first value follows the encoding byte
    // rather than a separator.
    for (const QString& later : {u"Ελληνικά"_qs, u"Fantasy"_qs, u"Βeta"_qs, u"Zweite Zeile"_qs,
                                 u"Ωmega Zeile"_qs, u"Ωlaf"_qs})
        EXPECT_TRUE(bytes.contains(markedUtf16(later))) << later.toStdString();

    TagLib::MPEG::File file(QFile::encodeName(track).constData());
    ASSERT_TRUE(file.hasID3v2Tag());
    TagLib::ID3v2::Tag& tag = *file.ID3v2Tag();
    EXPECT_EQ(fieldsOf(tag, "TCON"), (QStringList{u"Hörspiel"_qs, u"Ελληνικά"_qs, u"Fantasy"_qs}));
    EXPECT_EQ(fieldsOf(tag, "TPE1"), (QStringList{u"Jördis"_qs, u"Βeta"_qs}));
    EXPECT_EQ(fieldsOf(tag, "TCOM"), (QStringList{u"Jördis"_qs, u"Bärbel"_qs}));
    const auto& composer = tag.frameList("TCOM");
    ASSERT_FALSE(composer.isEmpty());
    EXPECT_EQ(
        dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(composer.front())->textEncoding(),
        TagLib::String::Latin1);

    // In Mutagen's view the custom key appears as the user text frame "TXXX:NARRATOR".
    const MutagenView view = readWithMutagen(track);
    EXPECT_EQ(view.values.value(u"TCON"_qs),
              (QStringList{u"Hörspiel"_qs, u"Ελληνικά"_qs, u"Fantasy"_qs}));
    EXPECT_EQ(view.values.value(u"COMM"_qs), (QStringList{u"Über Ωmega"_qs, u"Zweite Zeile"_qs}));
    EXPECT_EQ(view.values.value(u"TXXX:NARRATOR"_qs), (QStringList{u"Ånna"_qs, u"Ωlaf"_qs}));

    QStringList back;
    // Entries are read back by their original key, one line per value.
    for (const QJsonValue& e : readMetadata(track).value.toObject().value(u"entries").toArray())
        back << e[u"originalKey"].toString() + u'=' + e[u"value"].toString();
    // TagLib renders the genre frame after the others.
    EXPECT_EQ(back.join(u" | ").toStdString(),
              "TPE1=Jördis | TPE1=Βeta | TCOM=Jördis | TCOM=Bärbel | COMM=Über Ωmega | "
              "COMM=Zweite Zeile | USLT=Erste | USLT=Ωmega Zeile | TCON=Hörspiel | "
              "TCON=Ελληνικά | TCON=Fantasy | NARRATOR=Ånna | NARRATOR=Ωlaf");
}

} // namespace
