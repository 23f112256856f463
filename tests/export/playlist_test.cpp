/*
 * Tests the export playlist. renderPlaylist turns entries of file name, title and seconds into
 * extended M3U text in UTF-8, and writePlaylist writes that text to a path and throws a Failure
 * naming the path. A full export through runExportJob must leave an .m3u8 file named after the
 * book title. That file lists each written track in plan order, with a length that matches what
 * probeDuration reads back from the file.
 */
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/export/export_job.h"
#include "ui/export/export_playlist.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

TEST(Playlist, IsExtendedM3uInUtf8WithOneEntryPerTrack) {
    // Each entry is a file name, a title and a length in seconds.
    const QByteArray text = renderPlaylist(
        {{QStringLiteral("01 Anfang.mp3"), QStringLiteral("Anfang, Teil 1"), 61.5},
         {QStringLiteral("02 Stra\u00dfe.mp3"), QStringLiteral("Stra\u00dfe\nzwei"), 0.4},
         {QStringLiteral("03.mp3"), QStringLiteral("  "), 3}});
    // Worked example: 61.5 rounds to 62 and 0.4 to 0, a newline in a title becomes a space, and a
    // title of only spaces falls back to the file name. Each track gives an #EXTINF line followed
    // by its file line, and the text ends with a newline.
    EXPECT_EQ(QString::fromUtf8(text),
              QStringLiteral("#EXTM3U\n#EXTINF:62,Anfang, Teil 1\n01 Anfang.mp3\n"
                             "#EXTINF:0,Stra\u00dfe zwei\n02 Stra\u00dfe.mp3\n"
                             "#EXTINF:3,03.mp3\n03.mp3\n"));
}

TEST(Playlist, UnwritableFolderFailsWithThePath) {
    // The folder under /proc does not exist, so the write fails no matter what rights the user
    // has.
    const QString path = QStringLiteral("/proc/tessaly-no-such-folder/Book.m3u8");
    try {
        writePlaylist(path, {{QStringLiteral("a.mp3"), QStringLiteral("a"), 1}});
        FAIL() << "writing into a missing folder succeeded";
    } catch (const Failure& failure) {
        // Only checks that the message contains the path, not its exact wording.
        EXPECT_TRUE(failure.message().contains(path)) << failure.message().toStdString();
    }
}

// A real export: the playlist names every written file, in plan order, with
// the length FFmpeg finds in it.
TEST(Playlist, ListsEveryWrittenTrackWithItsLength) {
    test::ExportEnvironment env;
    const QString source = env.path(QStringLiteral("book.wav"));
    test::makeAudioFixture(source, test::evenlyPausedPieces(3, 5));
    AudioFileEntry file;
    file.id = file.path = source;
    // The real length is probed so the third track can end exactly at the end of the file.
    file.duration = test::runTask(probeDuration(*env.runner, source, ExecutionOptions{}));
    const QList<PlannedTrack> tracks = {
        {1, QStringLiteral("Eins"), {{source, 0, 6}}},
        {2, QStringLiteral("Zwei"), {{source, 6, 12}}},
        {3, QStringLiteral("Drei"), {{source, 12, *file.duration}}}};
    ExportServices services;
    services.bridge = &env.bridge;
    services.runner = env.runner.get();
    const QString folder = env.path(QStringLiteral("out"));
    ExportJobInput input{tracks,
                         {file},
                         folder,
                         QStringLiteral("H\u00f6rbuch"),
                         QStringLiteral("mp3"),
                         QStringLiteral("vbr_standard"),
                         2};
    test::runTask(env.runners->exportTracks.run(
        [&](JobContext context) { return runExportJob(input, context, services, {}); }));

    // The playlist sits in the output folder and is named after the book title, non-ASCII letters
    // included.
    QFile playlist(folder + QStringLiteral("/H\u00f6rbuch.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(playlist.readAll()).split(u'\n');
    // One header line, two lines per track, and one empty string after the final newline: for
    // three tracks, 1 + 6 + 1 = 8.
    ASSERT_EQ(lines.size(), 1 + 2 * tracks.size() + 1) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("#EXTM3U"));
    static const QRegularExpression extinf(QStringLiteral("^#EXTINF:(\\d+),(.*)$"));
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const auto match = extinf.match(lines[1 + 2 * i]);
        ASSERT_TRUE(match.hasMatch()) << lines[1 + 2 * i].toStdString();
        EXPECT_EQ(match.captured(2), tracks[i].title);
        // In this export each track file is named after its title plus ".mp3", for example
        // "Eins.mp3".
        EXPECT_EQ(lines[2 + 2 * i], tracks[i].title + QStringLiteral(".mp3"));
        const double written = test::runTask(
            probeDuration(*env.runner, folder + u'/' + lines[2 + 2 * i], ExecutionOptions{}));
        // A tolerance of 0.51 covers rounding to whole seconds (at most 0.5) plus a small probing
        // difference.
        EXPECT_NEAR(match.captured(1).toDouble(), written, 0.51) << lines[2 + 2 * i].toStdString();
    }
}

} // namespace
