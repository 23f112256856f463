// Writing a metadata plan into an MP4 (M4B) file: standard atoms, freeform
// atoms and the cover, replacing whatever FFmpeg wrote.
#include "tests/metadata/metadata_fixtures.h"
#include "tests/support/audiobook_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

using namespace tessaly::test;

namespace {

// Builds one plan entry as a JSON object, with the atom name under "key" and its values as an
// array, the shape writeMetadata reads from "entries".
QJsonObject planEntry(const QString& key, const QStringList& values) {
    return {{u"key"_qs, key}, {u"values"_qs, QJsonArray::fromStringList(values)}};
}

// Every item as "key=value" with TagLib's own view of its type.
QStringList itemsOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    TagLib::MP4::File file(name.constData());
    QStringList items;
    for (const auto& [key, item] : file.tag()->itemMap()) {
        // to8Bit(true) gives UTF-8, so atom names such as ©nam come out as the same text the tests
        // compare against.
        const QString k = QString::fromStdString(key.to8Bit(true));
        QString value;
        if (k == u"trkn" || k == u"disk")
            value =
                QStringLiteral("%1/%2").arg(item.toIntPair().first).arg(item.toIntPair().second);
        else if (k == u"covr")
            value = QStringLiteral("%1 picture(s), first %2 bytes")
                        .arg(item.toCoverArtList().size())
                        .arg(item.toCoverArtList().front().data().size());
        else if (k == u"tmpo")
            value = QString::number(item.toInt());
        else
            value = QString::fromStdString(item.toStringList().toString(" / ").to8Bit(true));
        items << k + u'=' + value;
    }
    // Sorting removes any dependence on the order TagLib keeps items in. QString compares UTF-16
    // code units, so "----:…" sorts before "covr", then "trkn", then the © atoms (U+00A9), with
    // ©ART before ©nam.
    items.sort();
    return items;
}

TEST(Mp4TagWrite, ReplacesEveryItemByThePlan) {
    QTemporaryDir dir;
    const QString track =
        makeTrack(dir, u"t.m4a"_qs,
                  {u"-metadata"_qs, u"title=Old"_qs, u"-metadata"_qs, u"comment=From FFmpeg"_qs});
    const QString source = dir.filePath(u"source.m4b"_qs);
    makeAudiobookFixture(source, threeChapterBookPieces(), threeChapterBookContent());
    const QJsonArray entries{planEntry(u"\u00a9nam"_qs, {u"Neu \u00c4rger"_qs}),
                             planEntry(u"\u00a9ART"_qs, {u"Jane Author"_qs}),
                             planEntry(u"trkn"_qs, {u"3/9"_qs}),
                             planEntry(u"tmpo"_qs, {u"not a number"_qs}),
                             planEntry(u"----:com.apple.iTunes:NARRATOR"_qs, {u"A"_qs, u"B"_qs}),
                             planEntry(u"----:com.apple.iTunes:NARRATOR"_qs, {u"B"_qs, u"C"_qs})};
    // sourcePath names the book the cover is taken from, and pictureIndices {0} picks its first
    // picture. The title and comment FFmpeg put into t.m4a are not in the plan.
    const CommandResult written = writeMetadata(track, u"m4b"_qs,
                                                {{u"sourcePath"_qs, source},
                                                 {u"entries"_qs, entries},
                                                 {u"pictureIndices"_qs, QJsonArray{0}}});
    ASSERT_FALSE(written.error) << written.error->toStdString();

    const QStringList items = itemsOf(track);
    // Five items means tmpo with a non-numeric value is dropped and nothing FFmpeg wrote survives.
    // The two NARRATOR entries become one freeform atom, in first-seen order and without the
    // repeated B.
    ASSERT_EQ(items.size(), 5) << items.join(u" | ").toStdString();
    EXPECT_EQ(items[0], u"----:com.apple.iTunes:NARRATOR=A / B / C"_qs);
    EXPECT_TRUE(items[1].startsWith(u"covr=1 picture(s)"_qs)) << items[1].toStdString();
    EXPECT_EQ(items[2], u"trkn=3/9"_qs);
    EXPECT_EQ(items[3], u"\u00a9ART=Jane Author"_qs);
    EXPECT_EQ(items[4], u"\u00a9nam=Neu \u00c4rger"_qs);
    EXPECT_EQ(probeTags(track).value(u"title").toString(), u"Neu \u00c4rger"_qs)
        << "FFmpeg reads what TagLib wrote";
    // Hidden is included so dot-named work files are listed too. Any file whose name contains
    // ".tessaly-" fails the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(u".tessaly-"_qs),
              QStringList());
}

// A plan that cannot be written leaves the file exactly as it was.
TEST(Mp4TagWrite, InvalidAtomNameChangesNothing) {
    QTemporaryDir dir;
    const QString track = makeTrack(dir, u"t.m4a"_qs, {u"-metadata"_qs, u"title=Old"_qs});
    const QByteArray before = readAll(track);
    // Each key is rejected for a different reason: longer than four characters, a freeform name
    // with nothing after "----:", and a € that has no Latin-1 byte. The valid ©nam entry comes
    // first, so the byte check also fails if any entry is applied before the whole plan is
    // checked.
    for (const QString& key : {u"toolong"_qs, u"----:"_qs, u"\u20acnam"_qs}) {
        const CommandResult written =
            writeMetadata(track, u"m4b"_qs,
                          {{u"entries"_qs, QJsonArray{planEntry(u"\u00a9nam"_qs, {u"New"_qs}),
                                                      planEntry(key, {u"x"_qs})}},
                           {u"pictureIndices"_qs, QJsonArray()}});
        ASSERT_TRUE(written.error) << key.toStdString();
        EXPECT_TRUE(written.error->contains(u"MP4 atom"_qs)) << written.error->toStdString();
        EXPECT_EQ(readAll(track), before) << key.toStdString();
    }
    // Beyond the unchanged bytes, no work file may remain: the folder holds only the track.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files), QStringList{u"t.m4a"_qs});
}

} // namespace
