// What an export leaves on disk when things go wrong: a killed process, a
// full disk, a file-size limit, several exports of one title at once.
#include "tests/cli/cli_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tessaly::test;

namespace {

using P = FixturePiece;
constexpr double kCut = 2 * kMp3FrameSeconds;

QStringList namedFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// SIGKILL gives no chance to clean up: every file under a track's name must
// still be a whole track; only hidden working files may remain.
TEST(CliFiles, KilledExportLeavesOnlyWholeTracksUnderTheirNames) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Long.mp3"));
    makeAudioFixture(source, evenlyPausedPieces(6, 30));
    // Encoding 30 s of MP3 takes long enough to be killed in the middle.
    const QStringList common{QStringLiteral("--target"),
                             QStringLiteral("30"),
                             QStringLiteral("--format"),
                             QStringLiteral("mp3"),
                             QStringLiteral("--preset"),
                             QStringLiteral("vbr_standard"),
                             source};
    const QJsonArray tracks =
        jsonOf(runCli(QStringList{QStringLiteral("--plan"), QStringLiteral("--json")} +
                      common))[QStringLiteral("tracks")]
            .toArray();
    ASSERT_GE(tracks.size(), 5);

    const QString out = dir.filePath(QStringLiteral("out"));
    const QString folder = out + QStringLiteral("/Long");
    QProcess process;
    process.start(cliProgram(), QStringList{QStringLiteral("-o"), out} + common);
    ASSERT_TRUE(process.waitForStarted());
    // Killed once a track is whole and two more files have bytes: while later
    // tracks are written or tagged (several at once; the tag writer's working
    // copy counts too), never at the start.
    bool killed = false;
    for (int i = 0; i < 60000 && !killed && process.state() == QProcess::Running; ++i) {
        int started = 0;
        for (const QFileInfo& entry :
             QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            started += entry.size() > 0 ? 1 : 0;
        if (started >= 3 && !namedFiles(folder).isEmpty()) {
            ::kill(pid_t(process.processId()), SIGKILL);
            killed = true;
        }
        QTest::qWait(1);
    }
    ASSERT_TRUE(killed) << process.readAllStandardError().toStdString();
    process.waitForFinished(60000);

    const QStringList written = namedFiles(folder);
    ASSERT_GE(written.size(), 1);
    for (const QString& name : written) {
        const qsizetype index = name.left(2).toInt() - 1;
        ASSERT_TRUE(index >= 0 && index < tracks.size()) << name.toStdString();
        const QJsonObject track = tracks[index].toObject();
        EXPECT_EQ(name, track[QStringLiteral("title")].toString() + QStringLiteral(".mp3"));
        const QJsonObject segment = track[QStringLiteral("sourceSegments")][0].toObject();
        EXPECT_NEAR(decodedSeconds(QDir(folder).filePath(name)),
                    segment[QStringLiteral("end")].toDouble() -
                        segment[QStringLiteral("start")].toDouble(),
                    kCut)
            << name.toStdString();
    }
    for (const QString& name : allEntries(folder))
        EXPECT_TRUE(written.contains(name) || name.startsWith(u'.')) << name.toStdString();
}

// "tessaly-cli … 2>&1 | head": once nobody reads its output the run ends as
// on Ctrl+C, keeping the finished tracks, instead of dying of SIGPIPE.
TEST(CliFiles, ClosedOutputEndsTheRunCleanly) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Long.mp3"));
    makeAudioFixture(source, evenlyPausedPieces(8, 20));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Both outputs into a pipe of the test's own (QProcess keeps reading a
    // channel it was told to close), whose reading end goes away mid-export.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    QProcess process;
    process.setChildProcessModifier([ends] {
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
    });
    process.start(cliProgram(),
                  {QStringLiteral("--target"), QStringLiteral("20"), QStringLiteral("--format"),
                   QStringLiteral("opus"), QStringLiteral("-o"), out, source});
    ::close(ends[1]);
    QByteArray err;
    bool closed = false;
    char buffer[4096];
    for (ssize_t n; !closed && (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, n);
        if (err.contains("Exporting: 2/")) {
            ::close(ends[0]);
            closed = true;
        }
    }
    if (!closed)
        ::close(ends[0]);
    ASSERT_TRUE(closed) << err.toStdString();
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed by a signal";
    EXPECT_EQ(process.exitCode(), 130);
    const QString folder = out + QStringLiteral("/Long");
    QStringList written = namedFiles(folder);
    EXPECT_EQ(allEntries(folder), written) << "no unfinished file is left";
    EXPECT_TRUE(written.removeOne(QStringLiteral("Long.m3u8"))) << "the kept tracks' playlist";
    EXPECT_GE(written.size(), 1);
    EXPECT_LT(written.size(), 8) << "the export stopped early";
    for (const QString& name : written)
        EXPECT_NEAR(decodedSeconds(QDir(folder).filePath(name)), 20.5, 1.0) << name.toStdString();
}

// A title is text, never a format string: not in the folder's name, not in
// what the run prints.
TEST(CliFiles, PercentTitlesStayAsTheyAre) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Book %3.mp3"));
    makeAudioFixture(source, {{P::Tone, 11}, {P::Silence, 1}, {P::Tone, 11}});
    const QString out = dir.filePath(QStringLiteral("out"));
    const QStringList args{QStringLiteral("--target"),
                           QStringLiteral("10"),
                           QStringLiteral("--title"),
                           QStringLiteral("Band %1 Teil %2"),
                           QStringLiteral("--format"),
                           QStringLiteral("wav"),
                           QStringLiteral("-o"),
                           out,
                           source};
    ASSERT_EQ(runCli(args).exitCode, 0);
    const CliRun second = runCli(args);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(namedFiles(out + QStringLiteral("/Band %1 Teil %2 (1)")),
              (QStringList{QStringLiteral("01 Band %1 Teil %2.wav"),
                           QStringLiteral("02 Band %1 Teil %2.wav"),
                           QStringLiteral("Band %1 Teil %2.m3u8")}));
    EXPECT_TRUE(second.out.startsWith(QStringLiteral("Book %3.mp3: 0:23.")))
        << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("\n1  01 Band %1 Teil %2  0:00.0")))
        << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Wrote 2 files to '") + out +
                                    QStringLiteral("/Band %1 Teil %2 (1)' in ")))
        << second.out.toStdString();
}

// A tiny file system of its own (a tmpfs where the test may mount).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& path) : m_path(path) {
        QDir().mkpath(path);
        m_mounted =
            ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=600k") == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount(QFile::encodeName(m_path).constData());
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

struct DiskLimitCase {
    const char* name;
    double sourceSeconds;
    const char* expectedText;
};

class CliDiskLimits : public ::testing::TestWithParam<DiskLimitCase> {};

// A full disk while FFmpeg writes, a full disk while the tags are written,
// and a file-size limit: the error names the system's reason and the track,
// and nothing is left in the folder (not even the folder).
TEST_P(CliDiskLimits, ReportTheReasonAndLeaveNothing) {
    const DiskLimitCase c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Book.wav"));
    makeAudioFixture(source, {{P::Tone, c.sourceSeconds}});
    const QString out = dir.filePath(QStringLiteral("out"));
    QProcess process;
    std::unique_ptr<SmallFileSystem> small;
    if (QByteArray(c.name).startsWith("FileSizeLimit")) {
        QDir().mkpath(out);
        // In the child only: the limit is inherited by FFmpeg.
        process.setChildProcessModifier([] {
            const struct rlimit limit { 300 * 1024, 300 * 1024 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    } else {
        small = std::make_unique<SmallFileSystem>(out);
        if (!small->mounted())
            GTEST_SKIP() << "mounting a tmpfs needs privileges this run does not have";
    }
    process.start(cliProgram(),
                  {QStringLiteral("--target"), QStringLiteral("10"), QStringLiteral("--format"),
                   QStringLiteral("wav"), QStringLiteral("-o"), out, source});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Could not write %1/Book/01 Book.wav: %2")
                                 .arg(out, QString::fromUtf8(c.expectedText))))
        << err.toStdString();
    EXPECT_LT(err.count(u'\n'), 12) << "no FFmpeg dump: " << err.toStdString();
    EXPECT_EQ(allEntries(out), QStringList{});
}

// 600 KiB of room: 12 s of WAV (1 MiB) does not fit; 5 s (430 KiB) does, but
// not once more for the tag writer's working copy.
INSTANTIATE_TEST_SUITE_P(
    Limits, CliDiskLimits,
    ::testing::Values(DiskLimitCase{"FullDiskWhileEncoding", 12, "No space left on device"},
                      DiskLimitCase{"FullDiskWhileTagging", 5, "No space left on device"},
                      DiskLimitCase{"FileSizeLimit", 12, "File size limit exceeded"}),
    [](const auto& info) { return std::string(info.param.name); });

// Eight exports of one title into one parent at the same moment: eight
// folders, none shared, each with every track.
TEST(CliFiles, SimultaneousExportsOfOneTitleGetAFolderEach) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Book.mp3"));
    makeAudioFixture(source, {{P::Tone, 11}, {P::Silence, 1}, {P::Tone, 11}});
    const QString out = dir.filePath(QStringLiteral("out"));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 8; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(cliProgram(),
                                {QStringLiteral("--json"), QStringLiteral("--target"),
                                 QStringLiteral("10"), QStringLiteral("--title"),
                                 QStringLiteral("Same"), QStringLiteral("--format"),
                                 QStringLiteral("wav"), QStringLiteral("-o"), out, source});
    }
    QSet<QString> folders;
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(240000));
        const CliRun run{process->exitCode(), false,
                         QString::fromUtf8(process->readAllStandardOutput()),
                         QString::fromUtf8(process->readAllStandardError())};
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        folders.insert(jsonOf(run)[QStringLiteral("export")][QStringLiteral("folder")].toString());
    }
    QStringList expected{QStringLiteral("Same")};
    for (int i = 1; i < 8; ++i)
        expected << QStringLiteral("Same (%1)").arg(i);
    QStringList present = allEntries(out);
    present.sort();
    expected.sort();
    EXPECT_EQ(present, expected);
    EXPECT_EQ(folders.size(), 8);
    for (const QString& name : expected) {
        const QString folder = QDir(out).filePath(name);
        EXPECT_EQ(allEntries(folder),
                  (QStringList{QStringLiteral("01 Same.wav"), QStringLiteral("02 Same.wav"),
                               QStringLiteral("Same.m3u8")}))
            << name.toStdString();
        EXPECT_NEAR(decodedSeconds(folder + QStringLiteral("/01 Same.wav")) +
                        decodedSeconds(folder + QStringLiteral("/02 Same.wav")),
                    23.0, 0.1);
    }
}

} // namespace
