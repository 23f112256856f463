/*
 * Tests the Qt-backed audio player and file dialog against real files. The player test writes a
 * half-second tone and a 2048-byte file of 'x' characters. It loads the tone, plays it to its end,
 * then loads the junk file and expects loadFailed with no second loaded. The dialog test checks
 * how filterText joins a filter name and its extensions.
 */
#include "tests/support/fixtures.h"
#include "ui/views/panels/qt_devices.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// The real Qt Multimedia player: a rendered preview loads, a file that is no
// audio fails to load, and the end of a short file ends playback.
TEST(QtAudioPlayer, LoadsPlaysToTheEndAndReportsBadFiles) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("preview.wav"));
    test::makeAudioFixture(good, {{test::FixturePiece::Tone, 0.5}});
    const QString bad = dir.filePath(QStringLiteral("broken.wav"));
    QFile junk(bad);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(2048, 'x'));
    junk.close();

    QtAudioPlayer player;
    QSignalSpy loaded(&player, &AudioPlayer::loaded);
    QSignalSpy failed(&player, &AudioPlayer::loadFailed);
    QSignalSpy ended(&player, &AudioPlayer::playbackEnded);

    player.load(QUrl::fromLocalFile(good));
    // Waits for either outcome, so a failed load stops the test here rather than after the full 15
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 1 || failed.size() > 0; }, 15000));
    ASSERT_EQ(failed.size(), 0);
    player.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 15000));

    player.load(QUrl::fromLocalFile(bad));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }, 15000));
    // Still one: loading the junk file added a failure but no second loaded signal.
    EXPECT_EQ(loaded.size(), 1);
}

TEST(QtAudioFileDialog, FilterNamesTheExtensions) {
    OpenFilesRequest request;
    request.filterName = QStringLiteral("Audio");
    request.extensions = {QStringLiteral("mp3"), QStringLiteral("m4b")};
    // Each extension becomes "*.ext" and the patterns are joined by spaces inside parentheses
    // after the name: "Audio" with mp3 and m4b gives "Audio (*.mp3 *.m4b)".
    EXPECT_EQ(QtAudioFileDialog::filterText(request), QStringLiteral("Audio (*.mp3 *.m4b)"));
}

} // namespace
