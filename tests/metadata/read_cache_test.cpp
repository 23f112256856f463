/*
 * Checks MetadataReadCache with a fake reader that counts calls per path and answers only after a
 * short timer. Repeated reads, two reads requested together and two failing reads must each reach
 * the reader once, and every caller gets the same value or the same Failure. A second test
 * registers the backend's commands on a fresh CommandBridge, makes it current, and writes and
 * reads an Opus track through the typed calls.
 */
#include "tests/metadata/metadata_fixtures.h"
#include "tests/support/run_task.h"
#include "ui/metadata/metadata_read_cache.h"

#include "core/failure.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

// A reader that answers after a turn of the event loop and counts its calls.
struct CountingReader {
    // A pointer, so the counts stay with the test when the reader is copied into the cache.
    QMap<QString, int>* calls;
    QCoro::Task<AudioMetadataDescriptor> operator()(QString path) const {
        // Counted before the wait, so a second read reaching the reader while the first is pending
        // would show as 2.
        ++(*calls)[path];
        QTimer timer;
        timer.setSingleShot(true);
        // A 5 ms timer makes the answer come on a later event-loop turn, leaving a window in which
        // the read is still in flight.
        timer.start(5);
        co_await timer;
        if (path.endsWith(u"bad"))
            throw tessaly::Failure(u"Unknown audio file type."_qs);
        AudioMetadataDescriptor d;
        // One entry whose value is the path, so the test can tell which read produced a result.
        d.entries.append({std::nullopt, u"k"_qs, path, {}, {}, u"Id3v2"_qs, 0});
        co_return d;
    }
};

// Both reads are requested before either is awaited, so the second arrives while the first is
// pending.
QCoro::Task<QStringList> readTwiceAtOnce(MetadataReadCache& cache, QString path) {
    auto first = cache.read(path);
    auto second = cache.read(path);
    const AudioMetadataDescriptor a = co_await first;
    const AudioMetadataDescriptor b = co_await second;
    co_return QStringList{a.entries[0].value, b.entries[0].value};
}

TEST(MetadataReadCache, ReadsEachPathOnceAndRepeatsItsOutcome) {
    QMap<QString, int> calls;
    MetadataReadCache cache{CountingReader{&calls}};
    const AudioMetadataDescriptor first = tessaly::test::runTask(cache.read(u"/a"_qs));
    ASSERT_EQ(first.entries.size(), 1);
    EXPECT_EQ(first.entries[0].value, u"/a"_qs);
    const AudioMetadataDescriptor again = tessaly::test::runTask(cache.read(u"/a"_qs));
    ASSERT_EQ(again.entries.size(), 1);
    EXPECT_EQ(again.entries[0].value, u"/a"_qs);
    EXPECT_EQ(tessaly::test::runTask(readTwiceAtOnce(cache, u"/b"_qs)),
              (QStringList{u"/b"_qs, u"/b"_qs}));
    // Run twice: the second Failure must come from the cached outcome, since /bad reaches the
    // reader once.
    for (int i = 0; i < 2; ++i) {
        try {
            tessaly::test::runTask(cache.read(u"/bad"_qs));
            ADD_FAILURE();
        } catch (const tessaly::Failure& failure) {
            EXPECT_EQ(failure.message(), u"Unknown audio file type."_qs);
        }
    }
    EXPECT_EQ(calls.value(u"/a"_qs), 1);
    EXPECT_EQ(calls.value(u"/b"_qs), 1);
    EXPECT_EQ(calls.value(u"/bad"_qs), 1);
}

} // namespace

#include "backend/src/audio_metadata/audio_metadata_commands.h"
#include "core/command_bridge.h"
#include "ui/metadata/metadata_commands.h"

namespace {

// The typed calls go through the application's bridge, as the export does.
TEST(MetadataCommandCalls, ReadAndWriteThroughTheCurrentBridge) {
    QTemporaryDir dir;
    const QString track = tessaly::test::makeTrack(dir, u"t.opus"_qs);
    tessaly::CommandBridge bridge;
    tessaly::backend::audio_metadata::register_commands(bridge);
    // The previous bridge is restored before any ASSERT, so a failed check cannot leave the global
    // pointing at this local bridge.
    tessaly::CommandBridge* previous = tessaly::CommandBridge::current();
    tessaly::CommandBridge::setCurrent(&bridge);
    AudioMetadataPlan plan;
    plan.entries = {{u"TITLE"_qs, {u"Typed"_qs}, std::nullopt, std::nullopt}};
    tessaly::test::runTask(writeAudioMetadata(track, u"opus"_qs, plan));
    // A fresh cache, so the value comes from the file just written and not from an earlier cached
    // outcome.
    const AudioMetadataDescriptor back = tessaly::test::runTask(MetadataReadCache().read(track));
    // Writing the Opus track with the format mp3 is expected to throw Failure.
    EXPECT_THROW(tessaly::test::runTask(writeAudioMetadata(track, u"mp3"_qs, plan)),
                 tessaly::Failure);
    tessaly::CommandBridge::setCurrent(previous);
    ASSERT_EQ(back.entries.size(), 1);
    EXPECT_EQ(back.entries[0].value, u"Typed"_qs);
}

} // namespace
