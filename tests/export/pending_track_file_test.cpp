/*
 * Tests PendingTrackFile, which reserves a hidden file with the track's extension in the track's
 * folder and gives it the final name only on commit(). An uncommitted file disappears when the
 * object goes out of scope, and also when the process is ended by SIGTERM. Construction throws a
 * Failure carrying the final path and the system error when the folder cannot take files.
 */
#include "ui/export/pending_track_file.h"

#include "core/failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// QDir::Hidden is needed because the reserved file's name starts with a dot, and a plain listing
// would miss it; "." and ".." are left out so an empty folder gives an empty list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The final name appears only on commit; until then a hidden name of the
// same type holds the bytes, and it goes when the track is given up.
TEST(PendingTrackFile, NamesTheTrackOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(QStringLiteral("01 Book.mp3"));
    {
        PendingTrackFile pending(finalPath);
        EXPECT_TRUE(pending.path().endsWith(QStringLiteral(".mp3")));
        // The reserved file's path, taken relative to the target folder, starts with a dot, so it
        // lies directly in that folder and is hidden.
        EXPECT_TRUE(QDir(dir.path()).relativeFilePath(pending.path()).startsWith(u'.'));
        EXPECT_FALSE(QFile::exists(finalPath));
    }
    // The destructor ran without a commit, so the hidden file must be gone.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{}) << "given up: nothing is left";

    PendingTrackFile pending(finalPath);
    QFile file(pending.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("whole");
    file.close();
    // The write is closed before commit, so the final name appears only once all five bytes are in
    // the file.
    pending.commit();
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("01 Book.mp3")});
    QFile written(finalPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("whole"));
}

TEST(PendingTrackFile, AFolderThatCannotTakeFilesNamesTheTrack) {
    const QString finalPath = QStringLiteral("/no/such/folder/01 Book.mp3");
    try {
        PendingTrackFile pending(finalPath);
        FAIL() << "a file was reserved in a missing folder";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("Could not write /no/such/folder/01 Book.mp3: No such file or "
                                 "directory"));
    }
}

// The window ends on SIGTERM: the unfinished track goes with it.
TEST(PendingTrackFile, SigtermRemovesTheUnfinishedFile) {
    QTemporaryDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop and no destructor runs in it, so only the SIGTERM handling
    // can remove the file.
    if (child == 0) {
        PendingTrackFile pending(dir.filePath(QStringLiteral("01 Book.wav")));
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child has reserved its file, so the listing below cannot run before the
    // file exists.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(entriesOf(dir.path()).size(), 1) << "the hidden file exists while it is written";
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must still die by SIGTERM itself; removing the file must not turn the signal into
    // a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{});
}

} // namespace
