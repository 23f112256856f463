/*
 * Runs the command-line program on a generated three-chapter M4B book. It checks that chapters are
 * reported with their times and titles, and that --cuts chapters makes one track per chapter while
 * the default plans by pauses. It checks that chapter tracks export in each offered format with
 * the book's tags, leaving the source unchanged. It also checks refusals with exit code 2: the
 * keep_source preset for this source, chapter cuts on a file without chapters, and invalid or
 * conflicting cut options.
 */
#include "tests/cli/cli_process.h"
#include "tests/support/audiobook_fixture.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly::test;

namespace {

// Track titles expected from a cut at chapters, in order.
const QStringList kChapterTitles = {QStringLiteral("01 Opening"),
                                    QStringLiteral("02 Der Weg: Teil 2"),
                                    QStringLiteral("03 Finale")};

// The underscore in the file name matters: the pause plan below expects the title The Book derived
// from it.
QString makeBook(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("The_Book.m4b"));
    makeAudiobookFixture(path, threeChapterBookPieces(), threeChapterBookContent());
    return path;
}

// Collects each planned track's title from the JSON report, in track order.
QStringList titlesOf(const QJsonObject& report) {
    QStringList titles;
    for (const auto& track : report[QStringLiteral("tracks")].toArray())
        titles << track[QStringLiteral("title")].toString();
    return titles;
}

// Whether FFmpeg finds a cover picture in the file.
bool hasAttachedPicture(const QString& path) {
    // Given only an input and no output, FFmpeg prints the streams on stderr, and a cover stream
    // carries the (attached pic) mark. -nostdin keeps it from reading the test's input, and the
    // wait is capped at 60 s.
    QProcess process;
    process.start(bundledFfmpeg(), {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                    QStringLiteral("-i"), path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardError())
        .contains(QStringLiteral("(attached pic)"));
}

TEST(CliAudiobook, ListsChaptersAndCutsAtThemOnRequest) {
    QTemporaryDir dir;
    const QString book = makeBook(dir);

    const CliRun byChapters = runCli({"--plan", "--json", "--cuts", "chapters", book});
    ASSERT_EQ(byChapters.exitCode, 0) << byChapters.err.toStdString();
    const QJsonObject report = jsonOf(byChapters);
    const QJsonArray chapters =
        report[QStringLiteral("files")].toArray()[0][QStringLiteral("chapters")].toArray();
    // Each chapter's start and end must match the fixture to within 10 ms.
    ASSERT_EQ(chapters.size(), 3);
    const auto expected = threeChapterBookContent().chapters;
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_NEAR(chapters[i][QStringLiteral("start")].toDouble(), expected[i].start, 0.01);
        EXPECT_NEAR(chapters[i][QStringLiteral("end")].toDouble(), expected[i].end, 0.01);
        EXPECT_EQ(chapters[i][QStringLiteral("title")].toString(), expected[i].title);
    }
    EXPECT_EQ(titlesOf(report), kChapterTitles);

    // By default the pauses decide, and the chapters are only listed.
    const CliRun byPauses = runCli({"--plan", "--target", "10", book});
    ASSERT_EQ(byPauses.exitCode, 0) << byPauses.err.toStdString();
    // The human-readable table mentions the three chapters but names the tracks after the book, so
    // no chapter title appears.
    EXPECT_TRUE(byPauses.out.contains(QStringLiteral("3 chapters"))) << byPauses.out.toStdString();
    EXPECT_FALSE(byPauses.out.contains(QStringLiteral("Opening"))) << byPauses.out.toStdString();
    EXPECT_TRUE(byPauses.out.contains(QStringLiteral("01 The Book"))) << byPauses.out.toStdString();
}

// The window's first-import rule picks MP3 for AAC sources; every output
// format takes the book's chapters, tags and cover. "Same as source" has no
// AAC output and is refused.
TEST(CliAudiobook, ChapterTracksOfAnM4bExportInEveryFormatWithTheBooksTags) {
    QTemporaryDir dir;
    const QString book = makeBook(dir);
    const QByteArray before = fileBytes(book);
    struct FormatCase {
        std::optional<QString> format;
        QString expectedFormat;
        QString extension;
    };
    // std::nullopt leaves --format off the command line. The other three cases name their format,
    // and the extension of each file must match it.
    const QList<FormatCase> cases{{std::nullopt, "mp3", "mp3"},
                                  {QStringLiteral("opus"), "opus", "opus"},
                                  {QStringLiteral("flac"), "flac", "flac"},
                                  {QStringLiteral("wav"), "wav", "wav"}};
    for (const FormatCase& c : cases) {
        QStringList args{"--json", "--cuts", "chapters", "-o", dir.filePath(c.expectedFormat)};
        if (c.format)
            args << "--format" << *c.format;
        const CliRun run = runCli(args << book);
        // The format comes first in the failure message, to show which case broke.
        ASSERT_EQ(run.exitCode, 0) << c.expectedFormat.toStdString() << run.err.toStdString();
        const QJsonObject exported = jsonOf(run)[QStringLiteral("export")].toObject();
        EXPECT_EQ(exported[QStringLiteral("format")].toString(), c.expectedFormat);
        const QJsonArray files = exported[QStringLiteral("files")].toArray();
        ASSERT_EQ(files.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            const QString path = files[i].toString();
            SCOPED_TRACE(path.toStdString());
            EXPECT_TRUE(path.endsWith(u'.' + c.extension));
            // Each chapter of the fixture is expected to decode to about 8 s.
            EXPECT_NEAR(decodedSeconds(path), 8.0, 0.1);
            const auto tags = readTags(path);
            EXPECT_EQ(tags.value(QStringLiteral("title")), kChapterTitles[i]);
            EXPECT_EQ(tags.value(QStringLiteral("artist")), QStringLiteral("Jane Author"));
            EXPECT_EQ(tags.value(QStringLiteral("genre")), QStringLiteral("Audiobook"));
            EXPECT_EQ(tags.value(QStringLiteral("album")), QStringLiteral("The Book"));
            // The track tag may read like 2/3, so only the part before the slash is compared with
            // the position.
            EXPECT_EQ(tags.value(QStringLiteral("track")).section(u'/', 0, 0).toInt(), i + 1);
            // Only the MP3 output is checked for a cover picture.
            if (c.expectedFormat == u"mp3") {
                EXPECT_TRUE(hasAttachedPicture(path));
            }
        }
    }
    EXPECT_EQ(fileBytes(book), before) << "the source was changed";

    // With --plan nothing is written either way. The preset must be refused with exit code 2 and a
    // "not offered" message.
    const CliRun keep = runCli({"--plan", "--format", "mp3", "--preset", "keep_source", book});
    EXPECT_EQ(keep.exitCode, 2);
    EXPECT_TRUE(keep.err.contains(QStringLiteral("not offered"))) << keep.err.toStdString();
}

TEST(CliAudiobook, CuttingAtChaptersNeedsAFileWithChapters) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
    makeAudioFixture(plain, evenlyPausedPieces(2, 5));

    const CliRun none = runCli({"--plan", "--cuts", "chapters", plain});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("--cuts chapters: none of the files has "
                                                 "chapters")))
        << none.err.toStdString();

    // An unknown cut mode and --cut-at combined with chapter cuts are both refused, with a message
    // that names a --cut option.
    for (const QStringList& bad : {QStringList{"--cuts", "minutes", plain},
                                   QStringList{"--cuts", "chapters", "--cut-at", "0:05", plain}}) {
        const CliRun run = runCli(QStringList{"--plan"} + bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--cut"))) << run.err.toStdString();
    }
}

} // namespace
