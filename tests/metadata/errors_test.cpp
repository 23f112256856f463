// The texts of failed metadata commands, and that a failed write changes
// nothing.
#include "tests/metadata/metadata_fixtures.h"

#include "backend/src/audio_metadata/audio_metadata_commands.h"
#include "core/command_bridge.h"
#include "core/failure.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QJsonArray>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>

using namespace tessaly::test;

namespace {

// A plan that sets one ID3 frame to a single value. It is also given to non-MP3 destinations,
// where the format and content checks decide the outcome.
QJsonObject titlePlan() {
    return QJsonObject{
        {u"entries"_qs,
         QJsonArray{QJsonObject{{u"key"_qs, u"TIT2"_qs}, {u"values"_qs, QJsonArray{u"T"_qs}}}}}};
}

// A missing path expects the file system's own text. A file that exists but is not audio, whether
// text or zero bytes, gets the reader's own text. For a folder the text is only required to be
// non-empty.
TEST(MetadataErrors, ReadingGivesTheFileSystemsTextOrTessalysOwn) {
    QTemporaryDir dir;
    writeAll(dir.filePath(u"notes.txt"_qs), "just some text, nothing audio about it\n");
    writeAll(dir.filePath(u"empty.mp3"_qs), {});
    struct Case {
        QString path;
        QString error;
    };
    const Case cases[] = {
        {dir.filePath(u"missing.mp3"_qs), u"No such file or directory"_qs},
        {dir.filePath(u"notes.txt"_qs), u"Unknown audio file type."_qs},
        {dir.filePath(u"empty.mp3"_qs), u"Unknown audio file type."_qs},
    };
    for (const Case& c : cases) {
        const CommandResult result = readMetadata(c.path);
        ASSERT_TRUE(result.error) << c.path.toStdString();
        EXPECT_EQ(*result.error, c.error) << c.path.toStdString();
    }
    const CommandResult folder = readMetadata(dir.path());
    ASSERT_TRUE(folder.error);
    EXPECT_FALSE(folder.error->isEmpty());
}

TEST(MetadataErrors, WritingChecksTheFormatAgainstTheContent) {
    QTemporaryDir dir;
    const QString wav = makeTrack(dir, u"t.wav"_qs);
    const QString aiff = makeTrack(dir, u"t.aiff"_qs);
    struct Case {
        QString path;
        QString format;
        std::optional<QString> error;
    };
    // The cases expect format names to match by letter case, so "MP3" is refused as unsupported. A
    // name like "wma" is refused before the content matters. A known format whose bytes are
    // something else gets the mismatch text. AIFF content accepts both "aif" and "aifc".
    const Case cases[] = {
        {wav, u"MP3"_qs, u"Unsupported metadata destination format: MP3"_qs},
        {wav, u"wma"_qs, u"Unsupported metadata destination format: wma"_qs},
        {wav, u"m4b"_qs, u"Destination content does not match metadata format m4b."_qs},
        {wav, u"mp3"_qs, u"Destination content does not match metadata format mp3."_qs},
        {aiff, u"wav"_qs, u"Destination content does not match metadata format wav."_qs},
        {aiff, u"aif"_qs, std::nullopt},
        {aiff, u"aifc"_qs, std::nullopt},
        {dir.filePath(u"missing.wav"_qs), u"wav"_qs, u"No such file or directory"_qs},
    };
    for (const Case& c : cases) {
        const CommandResult result = writeMetadata(c.path, c.format, titlePlan());
        // The optional is compared whole, so the nullopt cases require the write to succeed.
        EXPECT_EQ(result.error, c.error) << c.format.toStdString();
    }
}

TEST(MetadataErrors, AFailedWriteLeavesTheDestinationAsItWas) {
    QTemporaryDir dir;
    const QString wav = makeTrack(dir, u"t.wav"_qs, {u"-metadata"_qs, u"title=Kept"_qs});
    // An odd-sized last chunk without its pad byte, counted in the RIFF size.
    QByteArray bytes = readAll(wav) + QByteArray("junk\x03\0\0\0abc", 11);
    // The RIFF size at offset 4 counts everything after the 8-byte header, so it is set to the new
    // length minus 8; the appended "junk" chunk declares 3 data bytes and has no pad byte.
    qToLittleEndian<quint32>(quint32(bytes.size() - 8), bytes.data() + 4);
    writeAll(wav, bytes);

    const CommandResult result = writeMetadata(wav, u"wav"_qs, titlePlan());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, u"Invalid IFF chunk length."_qs);
    // Unchanged bytes and a single file in the folder show that the failed write changed nothing
    // and left no work copy behind.
    EXPECT_EQ(readAll(wav), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A picture that cannot be measured ends a FLAC write the same way.
    const QString flac = makeTrack(dir, u"t.flac"_qs);
    const QByteArray before = readAll(flac);
    const QString source = makeTrack(dir, u"s.flac"_qs);
    {
        // A JPEG that is only its magic bytes and a JFIF header.
        TagLib::FLAC::File file(QFile::encodeName(source).constData());
        // addPicture hands the picture to the TagLib file, which deletes it with the file, so no
        // delete follows.
        auto* picture = new TagLib::FLAC::Picture;
        picture->setMimeType("image/jpeg");
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setData(TagLib::ByteVector("\xff\xd8\xff\xe0\0\x10JFIF", 10));
        file.addPicture(picture);
        // The closing brace closes the TagLib file before writeMetadata reads the source.
        ASSERT_TRUE(file.save());
    }
    QJsonObject plan = titlePlan();
    // sourcePath with pictureIndices makes the writer copy picture 0 from the source, and that is
    // where the unmeasurable JPEG is met.
    plan.insert(u"sourcePath"_qs, source);
    plan.insert(u"pictureIndices"_qs, QJsonArray{0});
    const CommandResult broken = writeMetadata(flac, u"flac"_qs, plan);
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(*broken.error, u"Could not read the size of a picture."_qs);
    EXPECT_EQ(readAll(flac), before);
}

TEST(MetadataErrors, AMalformedPlanIsRefused) {
    QTemporaryDir dir;
    const QString mp3 = makeTrack(dir, u"t.mp3"_qs);
    // Each plan breaks one rule: a non-string key, a non-string value, a negative picture index,
    // or a non-string source path.
    const QJsonObject plans[] = {
        QJsonObject{{u"entries"_qs, QJsonArray{QJsonObject{{u"key"_qs, 3}}}}},
        QJsonObject{{u"entries"_qs, QJsonArray{QJsonObject{{u"key"_qs, u"TIT2"_qs},
                                                           {u"values"_qs, QJsonArray{1}}}}}},
        QJsonObject{{u"pictureIndices"_qs, QJsonArray{-1}}},
        QJsonObject{{u"sourcePath"_qs, 5}},
    };
    for (const QJsonObject& plan : plans) {
        const CommandResult result = writeMetadata(mp3, u"mp3"_qs, plan);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->startsWith(u"Invalid metadata plan"));
    }
}

// The commands run on the bridge's pool, away from the caller's thread.
TEST(MetadataCommands, RunOffTheCallingThread) {
    QTemporaryDir dir;
    const QString mp3 = makeTrack(dir, u"t.mp3"_qs, {u"-metadata"_qs, u"title=Pooled"_qs});
    // bridge carries the real metadata commands, while probe is a separate bridge with one Pool
    // command that records the thread its handler ran on.
    tessaly::CommandBridge bridge;
    tessaly::backend::audio_metadata::register_commands(bridge);
    QThread* handlerThread = nullptr;
    tessaly::CommandBridge probe;
    probe.registerCommand({u"where"_qs, {}, tessaly::CommandThread::Pool, [&](const QJsonObject&) {
                               handlerThread = QThread::currentThread();
                               return tessaly::CommandReply::ok();
                           }});
    runTask(probe.invoke(u"where"_qs, {}));
    EXPECT_NE(handlerThread, QThread::currentThread());

    // Read through the bridge, the first entry holds the title that the track was made with.
    const QJsonValue value = runTask(bridge.invoke(u"read_audio_metadata"_qs, {{u"path"_qs, mp3}}));
    EXPECT_EQ(
        value.toObject().value(u"entries").toArray().at(0).toObject().value(u"value").toString(),
        u"Pooled"_qs);
    // A command that fails through the bridge surfaces from runTask as a thrown tessaly::Failure
    // rather than as an error value.
    EXPECT_THROW(
        runTask(bridge.invoke(u"read_audio_metadata"_qs, {{u"path"_qs, dir.path() + u"/none"_qs}})),
        tessaly::Failure);
}

} // namespace

namespace {

// The work copy sits beside the destination under a short name, so a
// destination whose name is near the file system's limit can be written.
TEST(MetadataWrite, WorksBesideADestinationWithALongName) {
    QTemporaryDir dir;
    // A 244-character name; after a successful write, the folder must hold only the track itself.
    const QString name = QString(240, u'x') + u".mp3"_qs;
    const QString track = makeTrack(dir, name);
    EXPECT_FALSE(writeMetadata(track, u"mp3"_qs, titlePlan()).error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

} // namespace
