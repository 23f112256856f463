#include "tests/export/export_environment.h"
#include "tests/support/run_task.h"
#include "ui/sources/folder_preference.h"
#include "ui/sources/preference_store.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

TEST(CreateTitleFolder, TakesTheNextFreeName) {
    test::ExportEnvironment env;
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

TEST(CreateTitleFolder, UnwritableParentFails) {
    test::ExportEnvironment env;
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
        firstFile = env.path(QStringLiteral("books/one.mp3"));
    }

    std::optional<QString> choose(std::optional<QString> answer) {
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
    choose(gone);
    QDir(gone).removeRecursively();
    choose(std::nullopt);
    EXPECT_EQ(chooser.startFolders.last(), env.path(QStringLiteral("books")));
    EXPECT_EQ(preference.load(), gone) << "stays stored until the next choice";
}

} // namespace
