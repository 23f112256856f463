// Writing comments into a FLAC track: in the room of the old blocks when they
// fit, by streaming the audio into a new file when they do not; the audio
// frames stay byte for byte either way.
#include "backend/src/audio_metadata/vorbis_blocks.h"
#include "tests/metadata/metadata_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tessaly::test;
namespace am = tessaly::backend::audio_metadata;

namespace {

// Parses bytes from memory through a read-only QBuffer instead of from a file.
std::optional<am::FlacLayout> layoutOf(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return am::read_flac_layout(buffer);
}

// descriptionLength is the number of 'ä' characters in the description; inPlace says whether the
// new comments are expected to fit in the room of the old blocks.
struct FlacCase {
    const char* name;
    int descriptionLength; // FFmpeg leaves 8 KiB of padding
    bool inPlace;
};
void PrintTo(const FlacCase& c, std::ostream* os) {
    *os << c.name;
}
class FlacTagWrite : public testing::TestWithParam<FlacCase> {};

TEST_P(FlacTagWrite, KeepsTheAudioFramesAndThePadding) {
    const FlacCase& c = GetParam();
    QTemporaryDir dir;
    const QString track = makeTrack(dir, u"t.flac"_qs, {u"-metadata"_qs, u"title=Old"_qs});
    const QByteArray before = readAll(track);
    const auto oldLayout = layoutOf(before);
    ASSERT_TRUE(oldLayout);
    // Block type 1 is FLAC padding; the test relies on padding being the last block both before
    // and after the write.
    ASSERT_EQ(oldLayout->blocks.back().type, 1);
    const qsizetype oldPadding = oldLayout->blocks.back().data.size();

    // Each 'ä' takes two bytes in UTF-8, so 1000 gives 2000 bytes, within the 8 KiB of padding,
    // while 20000 gives 40000 bytes, beyond it.
    const QString description(c.descriptionLength, u'ä');
    const QJsonArray entries{
        QJsonObject{{u"key"_qs, u"TITLE"_qs}, {u"values"_qs, QJsonArray{u"Neu"_qs}}},
        QJsonObject{{u"key"_qs, u"DESCRIPTION"_qs}, {u"values"_qs, QJsonArray{description}}}};
    const CommandResult written = writeMetadata(
        track, u"flac"_qs, {{u"entries"_qs, entries}, {u"pictureIndices"_qs, QJsonArray()}});
    ASSERT_FALSE(written.error) << written.error->toStdString();

    const QByteArray after = readAll(track);
    const auto layout = layoutOf(after);
    ASSERT_TRUE(layout);
    // The audio is taken from each layout's own offset, because the metadata area may differ in
    // length between before and after.
    EXPECT_EQ(after.mid(layout->audioOffset), before.mid(oldLayout->audioOffset));
    ASSERT_EQ(layout->blocks.back().type, 1);
    if (c.inPlace) {
        EXPECT_EQ(after.size(), before.size());
    } else {
        EXPECT_GT(after.size(), before.size());
        // When the file is rewritten, the padding block keeps the size it had.
        EXPECT_EQ(layout->blocks.back().data.size(), oldPadding);
    }

    QStringList back;
    // Each entry becomes key=length. 'ä' is one UTF-16 unit, so the description reads back as
    // DESCRIPTION=1000 or 20000.
    for (const QJsonValue& e : readMetadata(track).value.toObject().value(u"entries").toArray())
        back << e[u"originalKey"].toString() + u'=' +
                    QString::number(e[u"value"].toString().size());
    EXPECT_EQ(back.join(u' '), u"TITLE=3 DESCRIPTION="_qs + QString::number(c.descriptionLength));
    // No work file with ".tessaly-" in its name may remain, hidden or not.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(u".tessaly-"_qs),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Room, FlacTagWrite,
                         testing::Values(FlacCase{"fits_in_the_padding", 1000, true},
                                         FlacCase{"needs_more_room", 20000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
