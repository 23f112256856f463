/*
 * Tests the folder side of an export. createTitleFolder makes a folder named after a title inside
 * a parent directory, taking the next free " (n)" name and throwing Failure when it can't.
 * chooseParentFolder asks the scripted chooser for a parent folder. It starts the dialog in the
 * remembered folder, or in the first source file's folder, and stores the answer in a
 * FolderPreference kept in a settings file inside the test environment.
 */
#include "tests/export/export_environment.h"
#include "tests/support/run_task.h"
#include "ui/export/export_naming.h"
#include "ui/sources/folder_preference.h"
#include "ui/sources/preference_store.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

TEST(CreateTitleFolder, TakesTheNextFreeName) {
    test::ExportEnvironment env;
    // The three calls show the naming rules. My Book exists, so (1) is taken. " My: Book " is
    // cleaned to My Book, and with (1) now taken as well it gets (2). "..." cleans to nothing and
    // falls back to untitled.
    QDir(env.dir.path()).mkpath(QStringLiteral("My Book"));
    const QString first =
        test::runTask(createTitleFolder(env.dir.path(), QStringLiteral("My Book"), env.bridge));
    EXPECT_EQ(first, env.path(QStringLiteral("My Book (1)")));
    EXPECT_TRUE(QDir(first).exists());
    const QString second =
        test::runTask(createTitleFolder(env.dir.path(), QStringLiteral(" My: Book "), env.bridge));
    EXPECT_EQ(second, env.path(QStringLiteral("My Book (2)")));
    EXPECT_EQ(test::runTask(createTitleFolder(env.dir.path(), QStringLiteral("..."), env.bridge)),
              env.path(QStringLiteral("untitled")));
}

// Linux limits a name to 255 bytes: titles of characters that take two,
// three or four bytes in UTF-8 are cut by bytes, never inside a character,
// and the " (n)" of a second export still fits.
TEST(CreateTitleFolder, CutsLongTitlesByBytesWithRoomForTheCounter) {
    test::ExportEnvironment env;
    // U+1F3A7 lies outside the Basic Multilingual Plane, so it is one character of four bytes in
    // UTF-8.
    const QString headphones = QString::fromUcs4(U"\U0001F3A7", 1);
    for (const QString& title :
         {QString(134, QChar(u'\u00e4')), QString(84, QChar(u'\u4e66')), headphones.repeated(70),
          QStringLiteral("a") + QString(200, QChar(u'\u4e66'))}) {
        SCOPED_TRACE(title.toStdString());
        const QString sanitized = sanitizeName(title);
        EXPECT_LE(sanitized.toUtf8().size(), 255);
        // A cut inside a character would not survive a round trip through UTF-8, so equality
        // proves every character is whole.
        EXPECT_EQ(QString::fromUtf8(sanitized.toUtf8()), sanitized) << "no character was split";
        const QString first = test::runTask(createTitleFolder(env.dir.path(), title, env.bridge));
        const QString second = test::runTask(createTitleFolder(env.dir.path(), title, env.bridge));
        EXPECT_TRUE(second.endsWith(QStringLiteral(" (1)")));
        for (const QString& folder : {first, second}) {
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_LE(QFileInfo(folder).fileName().toUtf8().size(), 255);
            // The track file named after the title must also fit in 255 bytes with its .flac
            // extension. Opening it for writing shows the file system accepts the name.
            const OutputFile track = outputFilePath(folder, title, QStringLiteral("flac"));
            EXPECT_LE(track.fileName.toUtf8().size(), 255);
            QFile file(track.path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        }
    }
}

// A title is text, never a format string; any entry with the name is taken,
// a dangling symbolic link included.
TEST(CreateTitleFolder, TakesTheNextNameForPercentTitlesAndDanglingLinks) {
    test::ExportEnvironment env;
    // If the title were used as a format string, %1 and %2 would be replaced, and the second
    // folder's name would not match.
    const QString title = QStringLiteral("Band %1 Teil %2");
    test::runTask(createTitleFolder(env.dir.path(), title, env.bridge));
    EXPECT_EQ(test::runTask(createTitleFolder(env.dir.path(), title, env.bridge)),
              env.path(QStringLiteral("Band %1 Teil %2 (1)")));

    // Book is a symbolic link to a target that does not exist, and Book (1) is a plain file. Both
    // names count as taken, so the next free name is Book (2).
    ASSERT_TRUE(QFile::link(env.path(QStringLiteral("nowhere")), env.path(QStringLiteral("Book"))));
    QFile plain(env.path(QStringLiteral("Book (1)")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(test::runTask(createTitleFolder(env.dir.path(), QStringLiteral("Book"), env.bridge)),
              env.path(QStringLiteral("Book (2)")));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("nowhere"))))
        << "the link was not followed";
}

TEST(CreateTitleFolder, UnwritableParentFails) {
    test::ExportEnvironment env;
    // The parent path is a regular file, so no folder can be created inside it, and
    // createTitleFolder must throw Failure.
    QFile blocker(env.path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(test::runTask(createTitleFolder(env.path(QStringLiteral("file")),
                                                 QStringLiteral("Book"), env.bridge)),
                 Failure);
}

class ChooseParentFolder : public ::testing::Test {
protected:
    ChooseParentFolder()
        : store(env.path(QStringLiteral("prefs.ini"))),
          preference(exportFolderPreference(&store, &env.bridge)) {
        QDir(env.dir.path()).mkpath(QStringLiteral("books"));
        QDir(env.dir.path()).mkpath(QStringLiteral("exports"));
        // The first source file is never created. Only its folder, books, is used, as the dialog's
        // default start.
        firstFile = env.path(QStringLiteral("books/one.mp3"));
    }

    std::optional<QString> choose(std::optional<QString> answer) {
        // An empty answer makes the scripted chooser act as a cancelled dialog.
        chooser.answer = std::move(answer);
        return test::runTask(chooseParentFolder(firstFile, preference, chooser));
    }

    test::ExportEnvironment env;
    SettingsPreferenceStore store;
    FolderPreference preference;
    test::ScriptedChooser chooser;
    QString firstFile;
};

TEST_F(ChooseParentFolder, RemembersAnotherFolderAndForgetsTheFirstFilesFolder) {
    const QString books = env.path(QStringLiteral("books"));
    const QString exports = env.path(QStringLiteral("exports"));

    // With nothing stored, the first dialog starts in books. Choosing exports stores it, and the
    // next dialog starts there.
    EXPECT_EQ(choose(exports), exports);
    EXPECT_EQ(chooser.startFolders.last(), books);
    EXPECT_EQ(chooser.titles.last(), QStringLiteral("Select Export Folder"));
    EXPECT_EQ(preference.load(), exports);

    EXPECT_EQ(choose(std::nullopt), std::nullopt);
    EXPECT_EQ(chooser.startFolders.last(), exports);
    EXPECT_EQ(preference.load(), exports) << "cancelling changes nothing";

    // The same folder spelled differently still counts as the first file's.
    EXPECT_EQ(choose(books + QStringLiteral("/../books/")), books + QStringLiteral("/../books/"));
    EXPECT_EQ(preference.load(), std::nullopt);
}

TEST_F(ChooseParentFolder, DeletedRememberedFolderStartsInTheFirstFilesFolder) {
    const QString gone = env.path(QStringLiteral("gone"));
    QDir(env.dir.path()).mkpath(QStringLiteral("gone"));
    // gone is stored, then deleted before the next dialog.
    choose(gone);
    QDir(gone).removeRecursively();
    choose(std::nullopt);
    // A remembered folder that no longer exists is not used as the start, so the dialog falls back
    // to the first file's folder.
    EXPECT_EQ(chooser.startFolders.last(), env.path(QStringLiteral("books")));
    EXPECT_EQ(preference.load(), gone) << "stays stored until the next choice";
}

} // namespace
