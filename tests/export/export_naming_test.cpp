/*
 * Table tests of the name rules used for export folders and files. sanitizeName turns a title into
 * a file name. Per the cases, it drops forbidden and control characters and dots, turns separators
 * into single spaces, trims and collapses white space, marks reserved device names with a trailing
 * underscore, keeps long titles within 255 characters, and falls back to untitled. outputFilePath
 * adds the extension, and lastPathComponent and directoryOf split paths at either separator.
 */
#include "ui/export/export_naming.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

struct NameCase {
    const char* name;
    QString input;
    QString expected;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class SanitizeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeName, GivesASafeName) {
    // Both sides are compared as std::string, so a failure prints the two names as text.
    EXPECT_EQ(sanitizeName(GetParam().input).toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Titles, SanitizeName,
    ::testing::Values(
        NameCase{"colon_and_slash", QStringLiteral("Book: Part 1/2"),
                 QStringLiteral("Book Part 1 2")},
        NameCase{"dots_removed", QStringLiteral("Mr. Smith"), QStringLiteral("Mr Smith")},
        NameCase{"only_dots", QStringLiteral("..."), QStringLiteral("untitled")},
        NameCase{"reserved_lower", QStringLiteral("con"), QStringLiteral("con_")},
        NameCase{"reserved_upper", QStringLiteral("CON"), QStringLiteral("CON_")},
        NameCase{"reserved_numbered", QStringLiteral("Lpt9"), QStringLiteral("Lpt9_")},
        NameCase{"not_reserved_after_dot", QStringLiteral("con.txt"), QStringLiteral("contxt")},
        NameCase{"separator_runs", QStringLiteral("a//\\\\b"), QStringLiteral("a b")},
        NameCase{"controls_and_forbidden", QStringLiteral("a\x01<b>|c?*\"d\x7f"),
                 QStringLiteral("abcd")},
        NameCase{"unicode_white_space", QStringLiteral("\u00a0Hörbuch\u2003 Eins\t"),
                 QStringLiteral("Hörbuch Eins")},
        NameCase{"empty", QString(), QStringLiteral("untitled")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SanitizeName, LongTitlesLoseTheirMiddle) {
    QString title;
    // 300 letters cycling a to z, so the kept head and tail can be told apart.
    for (int i = 0; i < 300; ++i)
        title += QChar(u'a' + i % 26);
    const QString name = sanitizeName(title);
    // 128 leading and 127 trailing characters are kept, 255 in all, and the middle 45 are dropped.
    EXPECT_EQ(name, title.left(128) + title.right(127));

    const OutputFile wav = outputFilePath(QStringLiteral("/out"), title, QStringLiteral("wav"));
    // The four characters of ".wav" cost two more from each end: 126 + 125 + 4 = 255.
    EXPECT_EQ(wav.fileName, title.left(126) + title.right(125) + QStringLiteral(".wav"));
    EXPECT_EQ(wav.fileName.size(), 255);
}

TEST(SanitizeName, NeverSplitsASurrogatePair) {
    // 200 characters outside the Basic Multilingual Plane: 400 code units.
    QString title;
    // A cut at 255 code units would fall between the two halves of a surrogate pair, since 255 is
    // odd and every character here is two units.
    for (int i = 0; i < 200; ++i)
        title += QString::fromUcs4(U"\U0001F3A7", 1);
    const QString name = sanitizeName(title);
    EXPECT_LE(name.size(), 255);
    EXPECT_TRUE(name.isValidUtf16());
    EXPECT_FALSE(name.isEmpty());
}

TEST(OutputFilePath, KeepsOneDotBeforeTheExtension) {
    const OutputFile file = outputFilePath(QStringLiteral("/out/My Book"), QStringLiteral("01 A/B"),
                                           QStringLiteral("mp3"));
    // The slash in the title becomes a space, and the path joins folder and file name with one
    // slash.
    EXPECT_EQ(file.fileName, QStringLiteral("01 A B.mp3"));
    EXPECT_EQ(file.path, QStringLiteral("/out/My Book/01 A B.mp3"));
    EXPECT_EQ(
        outputFilePath(QStringLiteral("/o"), QStringLiteral("03 My.Book"), QStringLiteral("flac"))
            .fileName,
        QStringLiteral("03 MyBook.flac"));
}

TEST(PathParts, SplitsAtBothSeparators) {
    // A trailing separator is ignored, and a Windows path splits at backslashes.
    EXPECT_EQ(lastPathComponent(QStringLiteral("/out/My Book/")), QStringLiteral("My Book"));
    EXPECT_EQ(lastPathComponent(QStringLiteral("C:\\out\\Book")), QStringLiteral("Book"));
    EXPECT_EQ(directoryOf(QStringLiteral("/in/book.mp3")), QStringLiteral("/in"));
    // A file in the root folder gives "/" rather than an empty string.
    EXPECT_EQ(directoryOf(QStringLiteral("/book.mp3")), QStringLiteral("/"));
}

} // namespace
