/*
 * Drives the boundary mode box of the track panel through a chapter-cut workflow. It imports a
 * plain MP3 and then a three-chapter audiobook, and switches between cutting at pauses and at
 * chapters. Each switch is checked against the workspace settings and track titles, and a final
 * clear checks that the box drops back to splitting. ChapterWindow adds only a helper that reads
 * the current track titles from the workspace.
 */
#include "tests/panels/window_fixture.h"
#include "tests/support/audiobook_fixture.h"
#include "ui/views/list_row.h"
#include "ui/views/panels/boundary_mode_box.h"

namespace tessaly::test {
namespace {

class ChapterWindow : public WindowTest {
protected:
    // Titles come in the workspace's track order, which the chapter case expects to follow the
    // timeline.
    QStringList trackTitles() const {
        QStringList titles;
        for (const auto& track : w.workspace->tracks())
            titles << track.title;
        return titles;
    }
};

// "Cut at chapters" can be chosen only while a source has chapters; chosen,
// every chapter is a track named after it, files in timeline order.
TEST_F(ChapterWindow, CutAtChaptersIsOfferedForSourcesWithChapters) {
    ui::BoundaryModeBox* box = tracks().boundaryBox();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(ui::BoundaryModeBox::kChaptersIndex),
              QStringLiteral("Cut at chapters"));

    // A plain MP3 without chapters must leave the chapter option disabled and the box on
    // splitting.
    importByDialog({fixture(QStringLiteral("Plain.mp3"), 8)});
    EXPECT_FALSE(box->chaptersSelectable());
    EXPECT_EQ(box->currentIndex(), ui::BoundaryModeBox::kSplitIndex);

    const QString book = w.dir.filePath(QStringLiteral("The_Book.m4b"));
    makeAudiobookFixture(book, threeChapterBookPieces(), threeChapterBookContent());
    w.dialog.answer = {book};
    QTest::mouseClick(audio().importButton(), Qt::LeftButton);
    // Waits until both imported files are analysed, so the chapter count has been read.
    ASSERT_TRUE(waitUntil([&] { return analysed(2); }));
    EXPECT_TRUE(rowText(1, ui::row_role::Secondary).contains(QStringLiteral("3 chapters")))
        << rowText(1, ui::row_role::Secondary).toStdString();
    EXPECT_FALSE(rowText(0, ui::row_role::Secondary).contains(QStringLiteral("chapter")));
    ASSERT_TRUE(box->chaptersSelectable());
    // The pause-based titles are kept to prove that switching back restores the same plan.
    const QStringList byPauses = trackTitles();

    // Emitting activated simulates the user's choice without opening the popup.
    emit box->activated(ui::BoundaryModeBox::kChaptersIndex);
    EXPECT_TRUE(w.workspace->settings().settings().cutAtChapters);
    EXPECT_EQ(box->currentIndex(), ui::BoundaryModeBox::kChaptersIndex);
    // Each chapter becomes a track, numbered in timeline order and followed by the chapter's title
    // when it has one.
    EXPECT_EQ(trackTitles(), QStringList({"01", "02 Opening", "03 Der Weg: Teil 2", "04 Finale"}));
    EXPECT_TRUE(tracks().exportAllowed());

    // Back to pauses: the earlier plan returns.
    emit box->activated(ui::BoundaryModeBox::kSplitIndex);
    EXPECT_FALSE(w.workspace->settings().settings().cutAtChapters);
    // Returning to pauses keeps per-file track derivation turned on.
    EXPECT_TRUE(w.workspace->settings().settings().deriveTracksSeparatelyForEachFile);
    EXPECT_EQ(trackTitles(), byPauses);

    // Without sources the choice cannot be made, whatever was chosen before.
    emit box->activated(ui::BoundaryModeBox::kChaptersIndex);
    w.workspace->clearAll();
    // Processing events lets the cleared workspace update the box before it is checked.
    QApplication::processEvents();
    EXPECT_FALSE(box->chaptersSelectable());
    EXPECT_EQ(box->currentIndex(), ui::BoundaryModeBox::kSplitIndex);
}

} // namespace
} // namespace tessaly::test
