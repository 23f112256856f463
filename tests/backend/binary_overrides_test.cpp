/*
 * Tests the --ffmpeg-path override from end to end: parsing it from raw argument bytes, quoting it
 * into a shell wrapper script, and writing that wrapper into a cache folder with fixed permissions
 * while refusing existing entries. It also covers per-process wrapper names and their cleanup, and
 * the command that reports the override. The wrapper tests share app_paths' process-wide wrapper
 * path, and each configuration overwrites it.
 */
#include "backend/src/binary_overrides.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::backend;

namespace {

// name becomes the test's suffix. An expected value of nullopt means the arguments hold no usable
// path.
struct ParseCase {
    const char* name;
    QByteArrayList args;
    std::optional<QString> expected;
};

class ParseOverrides : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOverrides, ReadsTheLastUsablePath) {
    const auto& c = GetParam();
    EXPECT_EQ(binary_overrides::parse_external_binary_overrides(c.args).ffmpegPath, c.expected);
}

// A value starting with "--" is rejected, but a single dash is kept. The "=" form is not
// recognised, the option is matched case-sensitively, option and value are both trimmed, and the
// later occurrence wins. A byte that is not valid UTF-8 becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseOverrides,
    ::testing::Values(
        ParseCase{"none", {}, std::nullopt},
        ParseCase{"plain", {"--ffmpeg-path", "/usr/bin/ffmpeg"}, QStringLiteral("/usr/bin/ffmpeg")},
        ParseCase{"last_argument", {"x", "--ffmpeg-path"}, std::nullopt},
        ParseCase{"dashed_value", {"--ffmpeg-path", "--verbose"}, std::nullopt},
        ParseCase{"dashed_value_is_option_itself",
                  {"--ffmpeg-path", "--ffmpeg-path", "/b"},
                  QStringLiteral("/b")},
        ParseCase{"two_occurrences",
                  {"--ffmpeg-path", "/a", "--ffmpeg-path", "/b"},
                  QStringLiteral("/b")},
        ParseCase{"equals_form", {"--ffmpeg-path=/a"}, std::nullopt},
        ParseCase{"white_space_only", {"--ffmpeg-path", "   "}, std::nullopt},
        ParseCase{"trimmed", {"--ffmpeg-path", " /opt/ff mpeg "}, QStringLiteral("/opt/ff mpeg")},
        ParseCase{"option_trimmed", {" --ffmpeg-path ", "/a"}, QStringLiteral("/a")},
        ParseCase{"case_sensitive", {"--FFMPEG-PATH", "/a"}, std::nullopt},
        ParseCase{"single_dash_value", {"--ffmpeg-path", "-x"}, QStringLiteral("-x")},
        ParseCase{"invalid_utf8",
                  {"--ffmpeg-path", QByteArray("/a\xff")},
                  QStringLiteral("/a") + QChar(0xFFFD)}),
    [](const auto& info) { return std::string(info.param.name); });

// The path goes inside single quotes. An embedded quote is closed, written in double quotes and
// reopened, and "$@" passes every argument on unchanged.
TEST(WrapperScript, QuotesThePathForTheShell) {
    EXPECT_EQ(binary_overrides::wrapper_script_contents(QStringLiteral("/opt/ff mpeg")),
              QByteArray("#!/bin/sh\nexec '/opt/ff mpeg' \"$@\"\n"));
    EXPECT_EQ(binary_overrides::wrapper_script_contents(QStringLiteral("/x/it's/ffmpeg")),
              QByteArray("#!/bin/sh\nexec '/x/it'\"'\"'s/ffmpeg' \"$@\"\n"));
}

// The missing folders a and b are created along the way. Masking with 0x7777 keeps the permission
// bits only, and the expected set is rwxr-xr-x, with the User bits equal to Owner because the
// test's user owns the file.
TEST(WrapperScript, IsWrittenWithMode0755IntoAFreshCacheFolder) {
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("a/b/cache"));
    ASSERT_EQ(
        binary_overrides::configure_external_binary_wrappers(cache, QStringLiteral("/opt/ff mpeg")),
        std::nullopt);
    const QString wrapper = app_paths::externalFfmpegWrapperPath();
    EXPECT_EQ(QFileInfo(wrapper).absolutePath(), cache);
    QFile file(wrapper);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("#!/bin/sh\nexec '/opt/ff mpeg' \"$@\"\n"));
    const auto perms = QFileInfo(file).permissions();
    EXPECT_EQ(perms & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                  QFileDevice::WriteUser | QFileDevice::ExeUser |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::ExeOther);
}

// The target's name holds a space and a quote, so the real shell must honour the quoting. The
// output "a b|c|" shows the two arguments arrive separately and unsplit.
TEST(WrapperScript, WrapperRunsTheGivenProgramWithItsArguments) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("it's echo.sh"));
    QFile target(script);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("#!/bin/sh\nprintf '%s|' \"$@\"\n");
    target.close();
    target.setPermissions(target.permissions() | QFileDevice::ExeOwner);
    ASSERT_EQ(binary_overrides::configure_external_binary_wrappers(dir.path(), script),
              std::nullopt);

    QProcess run;
    run.start(app_paths::externalFfmpegWrapperPath(), {QStringLiteral("a b"), QStringLiteral("c")});
    ASSERT_TRUE(run.waitForFinished());
    EXPECT_EQ(run.readAllStandardOutput(), QByteArray("a b|c|"));
}

TEST(WrapperScript, WithoutPathNothingIsWritten) {
    QTemporaryDir dir;
    EXPECT_EQ(binary_overrides::configure_external_binary_wrappers(dir.path(), std::nullopt),
              std::nullopt);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// A regular file named "file" stands where a folder is needed, so the cache folder below it cannot
// be created.
TEST(WrapperScript, UnwritableCacheFolderGivesTheCreateText) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto error = binary_overrides::configure_external_binary_wrappers(
        dir.filePath(QStringLiteral("file/cache")), QStringLiteral("/x"));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith(QStringLiteral("Failed to create app cache directory: ")))
        << error->toStdString();
}

// Whatever lies at a wrapper's name is left alone: a folder, or a symbolic
// link planted there to have some other file overwritten and made executable.
TEST(WrapperScript, IsNeverWrittenOverOrThroughAnExistingEntry) {
    // An existing folder at the name makes creation fail with the system's "File exists" text
    // instead of being replaced.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder.cmd"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.cmd"));
    const auto error = binary_overrides::create_wrapper_file(folder, QStringLiteral("/x"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, QStringLiteral("Failed to write external binary wrapper at %1: File exists "
                                     "(os error 17)")
                          .arg(folder));

    const QString victim = dir.filePath(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString planted = dir.filePath(QStringLiteral("planted.cmd"));
    // The link's target must come through the failed create with its content unchanged and without
    // an execute bit.
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_TRUE(binary_overrides::create_wrapper_file(planted, QStringLiteral("/x")).has_value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious\n"));
    EXPECT_EQ(file.permissions() & QFile::ExeOwner, 0);
}

// Each process has a wrapper of its own: a second configuration (another
// process, or this one again) writes another file; the shared name of old is
// not touched; a wrapper whose process is gone is removed; at exit the
// process removes its own.
TEST(WrapperScript, EachProcessWritesItsOwnAndRemovesIt) {
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QFile(victim).open(QIODevice::WriteOnly);
    // The shared wrapper name is a link to the victim file. The victim's size staying 0 at the end
    // shows the link was never followed.
    ASSERT_TRUE(QFile::link(victim, dir.filePath(QStringLiteral("external-ffmpeg.cmd"))));
    // A process id that is not in use, and the test runner's parent, which is.
    const QString stale = dir.filePath(QStringLiteral("external-ffmpeg-999999999-0000abcd.cmd"));
    // The parent's process id is in use, so its wrapper must survive configuration.
    const QString alive =
        dir.filePath(QStringLiteral("external-ffmpeg-%1-0000abcd.cmd").arg(::getppid()));
    for (const QString& path : {stale, alive})
        QFile(path).open(QIODevice::WriteOnly);

    // Configuring removes the wrapper of the process that no longer exists and keeps the other
    // one.
    ASSERT_EQ(
        binary_overrides::configure_external_binary_wrappers(dir.path(), QStringLiteral("/a")),
        std::nullopt);
    const QString first = app_paths::externalFfmpegWrapperPath();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(alive));
    ASSERT_EQ(
        binary_overrides::configure_external_binary_wrappers(dir.path(), QStringLiteral("/b")),
        std::nullopt);
    const QString second = app_paths::externalFfmpegWrapperPath();
    // A second configuration in the same process writes a new file, and that file's name starts
    // with the process's own id.
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(second).fileName().startsWith(
        QStringLiteral("external-ffmpeg-%1-").arg(::getpid())));
    QFile script(second);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(script.readAll().contains("'/b'"));
    EXPECT_EQ(QFile(victim).size(), 0);

    // Removal deletes both of this process's wrappers and empties the stored path.
    binary_overrides::remove_external_binary_wrappers();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(app_paths::externalFfmpegWrapperPath(), QString());
}

// A default AppCliState reports ffmpegPath as null, and a state built with a path reports that
// path as a string.
TEST(OverridesCommand, RepliesThePathOrNull) {
    CommandBridge bridge;
    binary_overrides::register_commands(bridge, AppCliState{});
    auto reply = bridge.invokeBlocking(QStringLiteral("get_external_binary_overrides"), {});
    ASSERT_FALSE(reply.error);
    EXPECT_EQ(reply.value.toObject(),
              QJsonObject({{QStringLiteral("ffmpegPath"), QJsonValue::Null}}));

    CommandBridge withPath;
    binary_overrides::register_commands(withPath, AppCliState{QStringLiteral("/opt/ff")});
    reply = withPath.invokeBlocking(QStringLiteral("get_external_binary_overrides"), {});
    EXPECT_EQ(reply.value.toObject().value(QStringLiteral("ffmpegPath")).toString(),
              QStringLiteral("/opt/ff"));
}

} // namespace
