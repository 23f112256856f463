/*
 * Turns an optional --ffmpeg-path argument into a shell wrapper script for this process in the
 * cache folder, checks that the wrapper behaves like FFmpeg, and reports the result through a
 * bridge command. Parsing yields an AppCliState. configure_external_binary_wrappers clears
 * leftover wrappers, writes a new one with create_wrapper_file and records its path in app_paths.
 * check_external_ffmpeg runs that recorded wrapper, so it must come after configuration. The
 * finding is kept under a mutex for get_external_binary_overrides, and
 * remove_external_binary_wrappers deletes the wrapper and clears the recorded path.
 */
#include "backend/src/binary_overrides.h"

#include "backend/src/commands.h"
#include "backend/src/os_error.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::backend::binary_overrides {

namespace {
const QString kOption = QStringLiteral("--ffmpeg-path");
} // namespace

// A later occurrence overwrites an earlier one. An option followed by nothing, by an empty value
// or by another "--" option is skipped on its own, e.g. ["--ffmpeg-path", "--verbose"] leaves
// ffmpegPath unset.
AppCliState parse_external_binary_overrides(const QByteArrayList& arguments) {
    QStringList args;
    for (const auto& raw : arguments)
        args.append(QString::fromUtf8(raw).trimmed());

    AppCliState state;
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == kOption && i + 1 < args.size() && !args[i + 1].isEmpty() &&
            !args[i + 1].startsWith(QStringLiteral("--"))) {
            state.ffmpegPath = args[i + 1];
            i += 2;
        } else {
            i += 1;
        }
    }
    return state;
}

AppCliState parse_external_binary_overrides(int argc, char** argv) {
    QByteArrayList arguments;
    // Starts at 1 to leave out the program path, as the other overload expects.
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return parse_external_binary_overrides(arguments);
}

QByteArray wrapper_script_contents(const QString& ffmpegPath) {
    QString quoted = ffmpegPath;
    // Each quote closes the single-quoted word, adds a double-quoted quote and reopens the word,
    // e.g. /opt/it's/ffmpeg becomes exec '/opt/it'"'"'s/ffmpeg' "$@", which the shell reads back
    // as the exact path.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\"'\"'"));
    const QString script = QStringLiteral("#!/bin/sh\nexec '%1' \"$@\"\n").arg(quoted);
    return script.toUtf8();
}

std::optional<QString> create_wrapper_file(const QString& wrapperPath, const QString& ffmpegPath) {
    const QByteArray native = QFile::encodeName(wrapperPath);
    const QByteArray contents = wrapper_script_contents(ffmpegPath);

    // Exclusively and never through a symbolic link: whatever lies at the
    // name already, planted or not, is left alone.
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    // The first error wins: errno from open, then from a failed write, and from close only when
    // nothing failed before.
    int writeError = fd < 0 ? errno : 0;
    qsizetype written = 0;
    while (!writeError && written < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + written,
                                  static_cast<size_t>(contents.size() - written));
        // An interrupted write is retried, and short writes advance the offset until every byte is
        // written.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            writeError = errno;
        else
            written += n;
    }
    if (fd >= 0 && ::close(fd) != 0 && !writeError)
        writeError = errno;
    if (writeError) {
        // Only a file this call created is unlinked; when open failed, the existing entry is not
        // touched.
        if (fd >= 0)
            ::unlink(native.constData());
        return QStringLiteral("Failed to write external binary wrapper at %1: %2")
            .arg(wrapperPath, os_error_text(writeError));
    }

    struct stat info {};
    // Fails with its own message when the newly created entry cannot be read before its mode is
    // set.
    if (::lstat(native.constData(), &info) != 0)
        return QStringLiteral("Failed to read wrapper metadata: ") + os_error_text(errno);
    // Not through the descriptor's creation mode, which the umask narrows.
    if (::chmod(native.constData(), 0755) != 0)
        return QStringLiteral("Failed to set wrapper permissions: ") + os_error_text(errno);
    return std::nullopt;
}

namespace {

// Built once and shared. The pid is group 1, and only lowercase hexadecimal is accepted after it,
// as the names written below use.
const QRegularExpression& wrapperNamePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^external-ffmpeg-(\\d+)-[0-9a-f]+\\.cmd$"));
    return pattern;
}

// Wrappers of processes that ended without removing theirs (SIGKILL, a crash).
void remove_stale_wrappers(const QString& cacheDirectory) {
    const QStringList names = QDir(cacheDirectory)
                                  .entryList({QStringLiteral("external-ffmpeg-*.cmd")},
                                             QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = wrapperNamePattern().match(name);
        if (!match.hasMatch())
            continue;
        // kill with signal 0 only probes: ESRCH means no such process, so the file is removed. A
        // live process, or one belonging to another user (EPERM), keeps its wrapper.
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink(QFile::encodeName(QDir(cacheDirectory).filePath(name)).constData());
    }
}

} // namespace

std::optional<QString>
configure_external_binary_wrappers(const QString& cacheDirectory,
                                   const std::optional<QString>& ffmpegPath) {
    if (!ffmpegPath)
        return std::nullopt;
    if (cacheDirectory.isEmpty())
        return QStringLiteral("Failed to resolve app cache directory: no cache directory is known");
    if (auto error = commands::ensure_dir(cacheDirectory))
        return QStringLiteral("Failed to create app cache directory: ") + *error;
    // Stale wrappers go first, then any wrapper this process recorded earlier, so repeated
    // configuration leaves one file per process.
    remove_stale_wrappers(cacheDirectory);
    remove_external_binary_wrappers();

    // A name of this process's own: another window or CLI run with another
    // FFmpeg never rewrites the file this one runs.
    for (int attempt = 0;; ++attempt) {
        // The pid and a 32-bit random value as eight zero-padded hex digits, e.g. pid 4242 and
        // 0x1a2b give external-ffmpeg-4242-00001a2b.cmd, which wrapperNamePattern matches for
        // later clean-up.
        const QString name = QStringLiteral("external-ffmpeg-%1-%2.cmd")
                                 .arg(::getpid())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        const QString wrapperPath = QDir(cacheDirectory).filePath(name);
        const auto error = create_wrapper_file(wrapperPath, *ffmpegPath);
        if (!error) {
            app_paths::setExternalFfmpegWrapperPath(wrapperPath);
            return std::nullopt;
        }
        // A new name is tried only when something already occupies this one, whether a file or a
        // link (dangling or not); any other failure is final.
        if (!QFileInfo(wrapperPath).isSymLink() && !QFileInfo::exists(wrapperPath))
            return error;
        // Gives up after 101 attempts and returns the last error.
        if (attempt >= 100)
            return error;
    }
}

void remove_external_binary_wrappers() {
    const QString path = app_paths::externalFfmpegWrapperPath();
    // Nothing is unlinked when no wrapper was recorded. The path is cleared either way, so a
    // second call does nothing.
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
    app_paths::setExternalFfmpegWrapperPath(QString());
}

std::optional<QString> check_external_ffmpeg(const QString& ffmpegPath) {
    // The shell looks a name without a slash up in PATH.
    const bool named = !ffmpegPath.contains(u'/');
    // findExecutable gives an empty string when the name is not on PATH. A path with a slash is
    // used as given, and a relative one resolves against the working directory.
    const QString program = named ? QStandardPaths::findExecutable(ffmpegPath) : ffmpegPath;
    if (program.isEmpty())
        return QStringLiteral("not found in PATH");
    struct stat info {};
    // stat follows links, so a link to an executable passes and a dangling one fails here.
    if (::stat(QFile::encodeName(program).constData(), &info) != 0)
        return os_error_text(errno);
    if (S_ISDIR(info.st_mode))
        return os_error_text(EISDIR);
    if (::access(QFile::encodeName(program).constData(), X_OK) != 0)
        return os_error_text(errno);

    const QString wrapper = app_paths::externalFfmpegWrapperPath();
    if (wrapper.isEmpty())
        return QStringLiteral("its wrapper script could not be written");
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Runs the wrapper rather than the program, so the check covers the same script and quoting
    // that later runs use.
    run.start(wrapper, {QStringLiteral("-version")});
    if (!run.waitForStarted(10000))
        return run.errorString();
    // Ten seconds each to start and to finish; a hung program is killed and given one more second
    // to end.
    if (!run.waitForFinished(10000)) {
        run.kill();
        run.waitForFinished(1000);
        return QStringLiteral("it did not answer \"-version\" within 10 seconds");
    }
    const QString output = QString::fromUtf8(run.readAll());
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
        output.startsWith(QStringLiteral("ffmpeg version ")))
        return std::nullopt;
    // Only the first output line, trimmed and cut to 200 characters, goes into the reason; with no
    // output, the exit code is reported instead.
    const QString firstLine = output.section(u'\n', 0, 0).trimmed().left(200);
    return QStringLiteral("it does not answer \"-version\" as FFmpeg does (%1)")
        .arg(firstLine.isEmpty() ? QStringLiteral("exit code %1").arg(run.exitCode()) : firstLine);
}

namespace {
// Guards the finding, which the setup step writes and the pool-run command reads.
QMutex problemMutex;
std::optional<QString> problem;
} // namespace

void set_external_ffmpeg_problem(const std::optional<QString>& reason) {
    const QMutexLocker lock(&problemMutex);
    problem = reason;
}

std::optional<QString> external_ffmpeg_problem() {
    const QMutexLocker lock(&problemMutex);
    return problem;
}

void register_commands(CommandBridge& bridge, AppCliState state) {
    // state is captured by value at registration, so the reply always shows the command line as
    // parsed at start-up.
    bridge.registerCommand({QStringLiteral("get_external_binary_overrides"),
                            {},
                            CommandThread::Pool,
                            [state](const QJsonObject&) {
                                QJsonObject reply;
                                reply.insert(QStringLiteral("ffmpegPath"),
                                             state.ffmpegPath ? QJsonValue(*state.ffmpegPath)
                                                              : QJsonValue(QJsonValue::Null));
                                // Only when the start-up check found the
                                // override unusable.
                                if (const auto reason = external_ffmpeg_problem())
                                    reply.insert(QStringLiteral("ffmpegProblem"), *reason);
                                return CommandReply::ok(reply);
                            }});
}

} // namespace tessaly::backend::binary_overrides
