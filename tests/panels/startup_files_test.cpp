/*
 * Checks that paths handed to the window's drop tracker are imported in the order given. Files
 * that are not audio are left out with a warning. Three paths go in: Part 2.wav, an empty
 * notes.txt, and Part 1.mp3. The library should end with the two audio files, second before first.
 * The log should carry one warning naming a single ignored file.
 */
#include "core/log.h"
#include "tests/panels/panels_test_support.h"
#include "tests/support/fixtures.h"
#include "ui/sources/audio_library.h"
#include "ui/sources/drop_target_tracker.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tessaly;
using P = tessaly::test::FixturePiece;

namespace {

// `tessaly FILE...` hands its files to the window's drop tracker once the
// window shows: they go through the same handler as a drop onto the list.
TEST(StartupFiles, ImportInTheGivenOrderWithTheDropsWarning) {
    test::PanelWindow w;
    const QString second = w.dir.filePath(QStringLiteral("Part 2.wav"));
    const QString first = w.dir.filePath(QStringLiteral("Part 1.mp3"));
    const QString notes = w.dir.filePath(QStringLiteral("notes.txt"));
    test::makeAudioFixture(second, {{P::Tone, 3}, {P::Silence, 1}, {P::Tone, 3}});
    test::makeAudioFixture(first, {{P::Tone, 3}, {P::Silence, 1}, {P::Tone, 3}});
    QFile(notes).open(QIODevice::WriteOnly);

    QStringList warnings;
    // Swaps in a sink that keeps only Warn lines. The previous sink is put back right after the
    // wait, before any assertion can end the test.
    const LogSink previous = logging::setSink([&](LogLevel level, const QString& line) {
        if (level == LogLevel::Warn)
            warnings << line;
    });
    w.assembly->dropTracker().importPaths({second, notes, first});
    const auto paths = [&] {
        QStringList found;
        for (const auto& file : w.workspace->library().audioFiles())
            found << file.path;
        return found;
    };
    // Two paths, not three: notes.txt must never reach the library.
    const bool imported = test::waitUntil([&] { return paths().size() == 2; });
    logging::setSink(previous);
    ASSERT_TRUE(imported) << paths().join(", ").toStdString();
    // Given order, not name order: "Part 2" stays ahead of "Part 1".
    EXPECT_EQ(paths(), (QStringList{second, first}));
    EXPECT_TRUE(
        warnings.contains("1 dropped file was ignored because it is not a supported audio format."))
        << warnings.join(" | ").toStdString();
}

} // namespace
