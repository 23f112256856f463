/*
 * Calls the backend file commands directly, without the bridge, on folders made by QTemporaryDir.
 * A success is an empty optional. An error is compared with os_error_text of a specific errno, so
 * each command must report the system's text for that code.
 */
#include "backend/src/commands.h"
#include "backend/src/os_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tessaly::backend;

namespace {

// ASSERT_TRUE needs a void function. If it fails, it leaves only this helper, and the calling test
// goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty bytes rather than failing the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EnsureDir, CreatesChainsAndAcceptsExistingFolders) {
    QTemporaryDir dir;
    const QString chain = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_EQ(commands::ensure_dir(chain), std::nullopt);
    EXPECT_TRUE(QDir(chain).exists());
    // Calling again on a folder that already exists is also a success, with or without a trailing
    // slash.
    EXPECT_EQ(commands::ensure_dir(chain), std::nullopt);
    EXPECT_EQ(commands::ensure_dir(chain + QLatin1Char('/')), std::nullopt);
}

TEST(EnsureDir, RegularFileInTheWayFailsWithTheSystemText) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("taken"));
    writeFile(file, "x");
    EXPECT_EQ(commands::ensure_dir(file), os_error_text(EEXIST));
    // A regular file in the chain gives EEXIST both when it is the target itself and when the
    // target lies beneath it.
    EXPECT_EQ(commands::ensure_dir(file + QStringLiteral("/below")), os_error_text(EEXIST));
}

TEST(EnsureDir, ReadOnlyParentFails) {
    // With an effective uid of 0 the read-only parent would not stop the folder from being made,
    // so EACCES could not appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    QTemporaryDir dir;
    // The folder is left with read and search rights only: entries can be looked up but not
    // created.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(commands::ensure_dir(dir.filePath(QStringLiteral("x"))), os_error_text(EACCES));
    // Write permission is given back so QTemporaryDir can clean up. EXPECT_EQ does not return
    // early, so this line runs even after a failure.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(PathExists, FollowsLinks) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f"));
    writeFile(file, "x");
    QFile::link(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("dangling")));
    EXPECT_TRUE(commands::path_exists(file));
    EXPECT_TRUE(commands::path_exists(dir.path()));
    // A link to a missing target counts as absent, and so does an empty path.
    EXPECT_FALSE(commands::path_exists(dir.filePath(QStringLiteral("dangling"))));
    EXPECT_FALSE(commands::path_exists(QString()));
    EXPECT_FALSE(commands::path_exists(dir.filePath(QStringLiteral("nope"))));
}

TEST(ResolveDirectoryPath, ReturnsCanonicalFoldersOnly) {
    QTemporaryDir dir;
    // The temporary folder's own path may pass through a link, so results are compared with its
    // canonical form.
    const QString canonicalRoot = QDir(dir.path()).canonicalPath();
    QDir(dir.path()).mkpath(QStringLiteral("real/sub"));
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link")));

    const QString real = canonicalRoot + QStringLiteral("/real");
    EXPECT_EQ(commands::resolve_directory_path(dir.filePath(QStringLiteral("link"))), real);
    EXPECT_EQ(commands::resolve_directory_path(dir.filePath(QStringLiteral("real/"))), real);
    EXPECT_EQ(commands::resolve_directory_path(dir.filePath(QStringLiteral("real/sub/../sub/.."))),
              real);
    // Only folders resolve: a regular file, a missing path and an empty string each give no value.
    EXPECT_EQ(commands::resolve_directory_path(dir.filePath(QStringLiteral("file"))), std::nullopt);
    EXPECT_EQ(commands::resolve_directory_path(dir.filePath(QStringLiteral("missing"))),
              std::nullopt);
    EXPECT_EQ(commands::resolve_directory_path(QString()), std::nullopt);
}

TEST(WriteTextFile, TruncatesAndWritesUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // The file holds 1000 bytes of x before the shorter write, so any x left over would show that
    // the file was not truncated.
    writeFile(path, QByteArray(1000, 'x'));
    EXPECT_EQ(commands::write_text_file(path, QStringLiteral("Grüße\n")), std::nullopt);
    EXPECT_EQ(readFile(path), QStringLiteral("Grüße\n").toUtf8());
}

TEST(WriteTextFile, MissingParentFolderFails) {
    QTemporaryDir dir;
    EXPECT_EQ(
        commands::write_text_file(dir.filePath(QStringLiteral("no/such.txt")), QStringLiteral("x")),
        os_error_text(ENOENT));
    // The failed write must not create the parent folder as a side effect.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("no"))).exists());
}

} // namespace
