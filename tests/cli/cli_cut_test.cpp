/*
 * Runs the command-line planner on a 46 s book with pauses at 6, 13 and 20 s, once without and
 * once with a forced cut at 5 s. It compares the JSON plan and the printed table for these runs.
 * It also checks that malformed --cut-at values are refused with exit code 2.
 */
#include "tests/cli/cli_process.h"
#include "tests/support/fixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly::test;

namespace {

using P = FixturePiece;

// Pauses at 6, 13 and 20 s, then 25 s of sound without one.
QString makeBook(const QTemporaryDir& dir) {
    const QString source = dir.filePath(QStringLiteral("Book.mp3"));
    // The total is 6+1+6+1+6+1+25 = 46 s, with pauses at 6-7, 13-14 and 20-21 s.
    makeAudioFixture(source, {{P::Tone, 6},
                              {P::Silence, 1},
                              {P::Tone, 6},
                              {P::Silence, 1},
                              {P::Tone, 6},
                              {P::Silence, 1},
                              {P::Tone, 25}});
    return source;
}

TEST(CliCuts, ForcedCutLandsInTheNearestPauseAndLongTracksAreMarked) {
    QTemporaryDir dir;
    const QString source = makeBook(dir);
    const QStringList common = {QStringLiteral("--plan"), QStringLiteral("--target"),
                                QStringLiteral("10")};

    // Without a forced cut: 0-13.8 and 13.8-46, the second waiting 22 s past
    // its target for a pause that never comes.
    const QJsonObject automatic = jsonOf(runCli(common + QStringList{"--json", source}));
    const QJsonArray autoTracks = automatic[QStringLiteral("tracks")].toArray();
    ASSERT_EQ(autoTracks.size(), 2);
    EXPECT_FALSE(autoTracks[0][QStringLiteral("runsLong")].toBool());
    EXPECT_TRUE(autoTracks[1][QStringLiteral("runsLong")].toBool());
    // The second track runs from 13.8 to 46, which is 32.2 s, so it passes the 10 s target by 22.2
    // s.
    EXPECT_NEAR(autoTracks[1][QStringLiteral("secondsPastTargetWithoutPause")].toDouble(), 22.2,
                0.1);
    EXPECT_NEAR(autoTracks[1][QStringLiteral("longestStretchWithoutPauseSeconds")].toDouble(), 25,
                0.1);
    EXPECT_NEAR(autoTracks[1][QStringLiteral("durationSeconds")].toDouble(), 46 - 13.8, 0.1);
    EXPECT_TRUE(automatic[QStringLiteral("forcedCuts")].toArray().isEmpty());

    // 0:05 lies nearest the first pause: the cut moves there and the rest is
    // planned from it (next cut in the pause at 20 s).
    const CliRun forcedRun = runCli(common + QStringList{"--json", "--cut-at", "0:05", source});
    const QJsonObject forced = jsonOf(forcedRun);
    const QJsonArray tracks = forced[QStringLiteral("tracks")].toArray();
    ASSERT_EQ(tracks.size(), 3) << forcedRun.out.toStdString();
    // The tracks are 0-6.8, 6.8-20.8 (14 s) and 20.8-46. The cutForced flag sits on the track that
    // begins at the forced cut.
    EXPECT_NEAR(tracks[0][QStringLiteral("durationSeconds")].toDouble(), 6.8, 0.1);
    EXPECT_FALSE(tracks[0][QStringLiteral("cutForced")].toBool());
    EXPECT_TRUE(tracks[1][QStringLiteral("cutForced")].toBool());
    EXPECT_NEAR(tracks[1][QStringLiteral("durationSeconds")].toDouble(), 14, 0.1);
    EXPECT_FALSE(tracks[2][QStringLiteral("cutForced")].toBool());
    const QJsonArray placements = forced[QStringLiteral("forcedCuts")].toArray();
    ASSERT_EQ(placements.size(), 1);
    // The placement records both the requested 5 s and the 6.8 s where the cut actually landed.
    EXPECT_EQ(placements[0][QStringLiteral("requestedSeconds")].toDouble(), 5);
    EXPECT_NEAR(placements[0][QStringLiteral("cutSeconds")].toDouble(), 6.8, 0.1);

    // The table says the same in words.
    const CliRun table = runCli(common + QStringList{"--cut-at=5", source});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    // --cut-at=5 asks for the same cut in option=value form and in plain seconds. Without --json
    // the plan is printed as lines of text.
    const QStringList lines = table.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << table.out.toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("2")) &&
                lines[3].endsWith(QStringLiteral("forced cut")))
        << lines[3].toStdString();
    // The last track is 25.2 s long, 15.2 s past its target, which the table prints as 0:15.
    EXPECT_TRUE(lines[4].contains(QStringLiteral("long: no pause for 0:15.")))
        << lines[4].toStdString();
}

TEST(CliCuts, RefusesTimesThatAreNoTimes) {
    QTemporaryDir dir;
    // Book.mp3 is never created. Each value must be refused with a message that names --cut-at and
    // shows 12:34.
    const QString source = dir.filePath(QStringLiteral("Book.mp3"));
    // The values are minutes of 75, a word, a doubled separator and a negative number.
    for (const char* bad : {"1:75", "soon", "3,,4", "-5"}) {
        const CliRun run = runCli({QStringLiteral("--plan"), QStringLiteral("--cut-at"),
                                   QString::fromLatin1(bad), source});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_TRUE(run.err.contains(QStringLiteral("--cut-at")) &&
                    run.err.contains(QStringLiteral("12:34")))
            << run.err.toStdString();
    }
}

} // namespace
