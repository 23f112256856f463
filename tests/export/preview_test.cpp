/*
 * Tests PreviewPlayer and locatePreviewFile. Preview audio is rendered through a PreviewRenderer
 * into a per-user WAV file, the file is loaded into an AudioPlayer, and the player tracks which
 * track, cut or audio file is playing. FakeAudioPlayer stands in for the device, and the fixture
 * builds two six-second tone files and points the temporary folder into the test environment. The
 * tests cover rendered lengths, a newer request outdating an older one, stopping, error messages
 * tagged with their stage, and how the preview folder is chosen and kept private.
 */
#include "core/failure.h"
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/export/audio_player.h"
#include "ui/export/preview_player.h"

#include "tests/support/qt_printers.h"
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// Stands in for the sound device: answers a load at once (or with an error)
// and records what the preview asked of it.
class FakeAudioPlayer : public AudioPlayer {
public:
    // The outer optional says whether loads fail; the inner one is the code passed to loadFailed,
    // which may itself be absent.
    std::optional<std::optional<int>> failWith;
    QList<QUrl> loads;
    int plays = 0;
    int pauses = 0;

    void load(const QUrl& url) override {
        loads.append(url);
        // The answer is queued so the signal arrives from the event loop after load() returns, not
        // inside the caller's call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (failWith)
                    emit loadFailed(*failWith);
                else
                    emit loaded();
            },
            Qt::QueuedConnection);
    }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    void seekToStart() override {}
};

class Preview : public ::testing::Test {
protected:
    Preview() {
        renderer.bridge = &env.bridge;
        renderer.runner = env.runner.get();
        const QString temp = env.path(QStringLiteral("tmp"));
        // The first function gives the temporary folder and the second the cache folder; the cache
        // folder here returns an empty string.
        renderer.folders = {[temp] { return temp; }, [] { return QString(); }};
        preview = std::make_unique<PreviewPlayer>(renderer, env.runners->previewRender, &player);
        test::makeAudioFixture(a, {{test::FixturePiece::Tone, 6}});
        test::makeAudioFixture(b, {{test::FixturePiece::Tone, 6}});
    }

    double renderedSeconds() {
        return test::runTask(probeDuration(*env.runner, previewFile(), ExecutionOptions{}));
    }
    QString previewFile() const {
        // This mirrors where locatePreviewFile puts the file: a "tessaly-<uid>" subfolder of the
        // temporary folder.
        return env.path(QStringLiteral("tmp/tessaly-%1/track-preview.wav").arg(::getuid()));
    }

    test::ExportEnvironment env;
    PreviewRenderer renderer;
    FakeAudioPlayer player;
    std::unique_ptr<PreviewPlayer> preview;
    QString a = env.path(QStringLiteral("a.flac"));
    QString b = env.path(QStringLiteral("b.wav"));
};

TEST_F(Preview, SpanningTrackRendersBothStretchesAndPlays) {
    // Two stretches: a from 2 to 6 (4 s) and b from 0 to 6 (6 s), so the render should be 10 s.
    const PlannedTrack track{2, QStringLiteral("02"), {{a, 2, 6}, {b, 0, 6}}};
    test::runTask(preview->handleTrackPreview(track, 1));
    EXPECT_NEAR(renderedSeconds(), 10.0, 0.05);
    ASSERT_EQ(player.loads.size(), 1);
    EXPECT_EQ(player.loads[0].toLocalFile(), previewFile());
    // toLocalFile ignores the query, so the path still compares equal even though the URL must
    // also carry a "v" query item.
    EXPECT_TRUE(QUrlQuery(player.loads[0]).hasQueryItem(QStringLiteral("v")));
    EXPECT_EQ(player.plays, 1);
    EXPECT_EQ(preview->playingTrackIndex(), 1);
    EXPECT_EQ(preview->playingAudioId(), std::nullopt);

    // Playback ending clears the playing track index.
    emit player.playbackEnded();
    EXPECT_EQ(preview->playingTrackIndex(), std::nullopt);
}

TEST_F(Preview, CutPreviewRendersBothSidesOfTheCutAndShowsWhichCutPlays) {
    const PlannedTrack previous{1, QStringLiteral("01"), {{a, 0, 6}, {b, 0, 1}}};
    const PlannedTrack track{2, QStringLiteral("02"), {{b, 1, 6}}};
    test::runTask(preview->handleCutPreview(previous, track, 1));
    // Here each side of the cut gets four seconds. b 0-5 joins the previous track's b 0-1 with the
    // first four seconds of b 1-6, and 3 + 5 = 8.
    EXPECT_NEAR(renderedSeconds(), 8.0, 0.05); // a 3-6, then b 0-5
    EXPECT_EQ(player.plays, 1);
    EXPECT_EQ(preview->playingCutIndex(), 1);
    EXPECT_EQ(preview->playingTrackIndex(), std::nullopt);

    // Starting a track preview replaces the cut state, so only one kind of index is ever reported
    // at a time.
    test::runTask(preview->handleTrackPreview(track, 1));
    EXPECT_EQ(preview->playingCutIndex(), std::nullopt);
    EXPECT_EQ(preview->playingTrackIndex(), 1);
}

TEST_F(Preview, ShortTrackRendersTheMinimumLength) {
    // The stretch from 1 to 1.3 is only 0.3 s, yet the render must come out at 0.5 s.
    test::runTask(preview->handleTrackPreview({1, QStringLiteral("01"), {{a, 1, 1.3}}}, 0));
    EXPECT_NEAR(renderedSeconds(), 0.5, 0.05);
}

TEST_F(Preview, FileWithUnknownDurationRendersTenSecondsAtMost) {
    AudioFileEntry entry;
    entry.id = QStringLiteral("audio-import-7");
    entry.path = a;
    // The entry has no duration, so the render is limited to ten seconds; the six-second file ends
    // first.
    test::runTask(preview->handleAudioFilePlayback(entry));
    EXPECT_NEAR(renderedSeconds(), 6.0, 0.05) << "the file is shorter than ten seconds";
    EXPECT_EQ(preview->playingAudioId(), QStringLiteral("audio-import-7"));
}

TEST_F(Preview, NewerRequestOutdatesTheRenderBeforeIt) {
    test::LogRecorder log;
    // Both tasks are created before either runs. The second runs first and plays; the first then
    // finds itself outdated, so it neither plays nor logs an error.
    auto first = preview->handleTrackPreview({1, QStringLiteral("01"), {{a, 0, 6}}}, 0);
    auto second = preview->handleTrackPreview({2, QStringLiteral("02"), {{b, 0, 6}}}, 1);
    test::runTask(std::move(second));
    test::runTask(std::move(first));
    EXPECT_EQ(player.plays, 1);
    EXPECT_EQ(preview->playingTrackIndex(), 1);
    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty());
}

TEST_F(Preview, StopWhileRenderingPlaysNothingAndSaysNothing) {
    test::LogRecorder log;
    auto rendering = preview->handleTrackPreview({1, QStringLiteral("01"), {{a, 0, 6}}}, 0);
    // Stop arrives before the render task has run, so the render must end without playing and
    // without an error.
    preview->handleStopPlayback();
    test::runTask(std::move(rendering));
    EXPECT_EQ(player.plays, 0);
    EXPECT_EQ(preview->playingTrackIndex(), std::nullopt);
    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty());
}

TEST_F(Preview, FailuresCarryTheirStage) {
    test::LogRecorder log;
    test::runTask(preview->handleTrackPreview(
        {1, QStringLiteral("01"), {{env.path(QStringLiteral("none.wav")), 0, 3}}}, 0));
    ASSERT_EQ(log.at(LogLevel::Error).size(), 1);
    EXPECT_TRUE(log.at(LogLevel::Error)[0].startsWith(QStringLiteral(
        "Error generating preview: [preview:render_segments] ffmpeg failed with code ")))
        << log.at(LogLevel::Error)[0].toStdString();

    // From here on every load fails with code 3, which the message below must include.
    player.failWith = std::optional<int>(3);
    AudioFileEntry entry;
    entry.id = QStringLiteral("audio-import-1");
    entry.path = a;
    entry.duration = 6;
    test::runTask(preview->handleAudioFilePlayback(entry));
    EXPECT_EQ(log.at(LogLevel::Error).last(),
              QStringLiteral("Error starting audio playback: [preview:playback_start] Audio "
                             "decode/load failed (code 3)."));
    EXPECT_EQ(preview->playingAudioId(), std::nullopt);
}

TEST(PreviewFolder, FallsBackToTheCacheFolderAndReportsBothFailures) {
    test::ExportEnvironment env;
    const QString cache = env.path(QStringLiteral("cache"));
    // The temporary folder throws, so the cache folder is used instead.
    PreviewFolders folders{[]() -> QString { throw Failure(QStringLiteral("no temp")); },
                           [cache] { return cache; }};
    EXPECT_EQ(test::runTask(locatePreviewFile(env.bridge, folders)),
              cache + QStringLiteral("/tessaly-%1/track-preview.wav").arg(::getuid()));
    folders.cacheFolder = []() -> QString { throw Failure(QStringLiteral("no cache")); };
    try {
        test::runTask(locatePreviewFile(env.bridge, folders));
        FAIL();
    } catch (const Failure& failure) {
        // Both failure texts are joined with "; " in the order temporary, then cache.
        EXPECT_EQ(
            failure.message(),
            QStringLiteral("Failed to resolve temp/app cache directories: no temp; no cache"));
    }
}

// The preview folder in the shared temporary folder is the user's own: made
// with mode 0700 (an existing one is narrowed to it), and a link or a folder
// of someone else's in its place is refused rather than written through.
TEST(PreviewFolder, IsPrivateToTheUser) {
    test::ExportEnvironment env;
    const QString temp = env.path(QStringLiteral("shared-tmp"));
    const PreviewFolders folders{[temp] { return temp; }, [temp] { return temp; }};
    // Including the uid keeps users who share one temporary folder from sharing a preview folder.
    const QString folder = temp + QStringLiteral("/tessaly-%1").arg(::getuid());
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;

    EXPECT_EQ(test::runTask(locatePreviewFile(env.bridge, folders)),
              folder + QStringLiteral("/track-preview.wav"));
    EXPECT_EQ(QFile::permissions(folder), ownerOnly);
    // Widening the rights and locating again must narrow them back to owner-only.
    QFile::setPermissions(folder, ownerOnly | QFile::ReadOther | QFile::ExeOther);
    test::runTask(locatePreviewFile(env.bridge, folders));
    EXPECT_EQ(QFile::permissions(folder), ownerOnly);

    QDir(folder).removeRecursively();
    const QString elsewhere = env.path(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // The folder is replaced by a symlink to another directory, and locating through it must
    // throw.
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_THROW(test::runTask(locatePreviewFile(env.bridge, folders)), Failure);
    // The target still has ReadOther, so no permission change followed the link.
    EXPECT_EQ(QFile::permissions(elsewhere) & QFile::ReadOther, QFile::ReadOther)
        << "the link's target was left alone";
}

} // namespace
