/*
 * Implements the backend's folder and file commands directly on POSIX calls, turning errno into
 * text with os_error_text, and registers each as a bridge command run on the pool. Each function
 * reports failure as optional text, or as a variant for create_new_dir. The helpers in the
 * anonymous namespace convert these results into CommandReply values. ensure_private_dir relies on
 * ensure_dir for its parents, and register_backend_commands gathers every command group into one
 * bridge.
 */
#include "backend/src/commands.h"

#include "backend/src/os_error.h"
#include "core/command_bridge.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::backend::commands {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Follows symbolic links, so a link to a folder counts; any stat failure reads as not a folder.
bool is_directory(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<QString> fail(int errorNumber) {
    return os_error_text(errorNumber);
}

QJsonValue optional_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

CommandReply reply_from(const std::optional<QString>& error) {
    return error ? CommandReply::fail(*error) : CommandReply::ok();
}

} // namespace

std::optional<QString> ensure_dir(const QString& path) {
    const QByteArray full = native(path);
    // An empty path counts as success without touching the file system, as does a folder that
    // already exists.
    if (full.isEmpty() || is_directory(full))
        return std::nullopt;
    // Walk the components from the top so each missing folder is created.
    for (qsizetype i = 1; i <= full.size(); ++i) {
        // Stops at each slash and at the end, e.g. "/a/b/c" tries "/a", "/a/b" and "/a/b/c";
        // starting at 1 skips the root's leading slash.
        if (i < full.size() && full[i] != '/')
            continue;
        const QByteArray prefix = full.left(i);
        // A doubled slash gives a prefix ending in '/', which names the same folder as the prefix
        // before it, so it is skipped.
        if (prefix.endsWith('/'))
            continue;
        if (::mkdir(prefix.constData(), 0777) == 0)
            continue;
        const int error = errno;
        // An existing prefix is accepted only when it is a folder; a file there fails below with
        // the text for EEXIST.
        if (error == EEXIST && is_directory(prefix))
            continue;
        // Another process may have created it meanwhile.
        if (is_directory(full))
            return std::nullopt;
        // errno was saved before is_directory, because its stat call could overwrite it.
        return fail(error);
    }
    return std::nullopt;
}

std::variant<bool, QString> create_new_dir(const QString& path) {
    const QByteArray p = native(path);
    if (p.isEmpty())
        return os_error_text(ENOENT);
    // mkdir is atomic, so only one of two racing callers gets true.
    if (::mkdir(p.constData(), 0777) == 0)
        return true;
    const int error = errno;
    // Any entry of that name is taken, a dangling symbolic link included.
    if (error == EEXIST)
        return false;
    return os_error_text(error);
}

std::optional<QString> ensure_private_dir(const QString& path) {
    const QByteArray p = native(path);
    const qsizetype slash = p.lastIndexOf('/');
    // A slash at 0 means the parent is the root, and no slash means a name in the working
    // directory; neither case needs parents created.
    if (slash > 0)
        if (auto error = ensure_dir(QFile::decodeName(p.left(slash))))
            return error;
    // An existing entry is accepted here and examined below.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return fail(errno);
    // Not through a link, and not a folder someone else made for us to use.
    struct stat info {};
    // lstat does not follow links, so a link to a folder fails as ENOTDIR.
    if (::lstat(p.constData(), &info) != 0)
        return fail(errno);
    if (!S_ISDIR(info.st_mode))
        return fail(ENOTDIR);
    if (info.st_uid != ::geteuid())
        return fail(EPERM);
    // Group and other bits are stripped, e.g. mode 0755 becomes 0700; a mode already at 0700 is
    // left as it is.
    if ((info.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return fail(errno);
    return std::nullopt;
}

bool path_exists(const QString& path) {
    struct stat info {};
    const QByteArray p = native(path);
    // An empty path gives false without a system call.
    return !p.isEmpty() && ::stat(p.constData(), &info) == 0;
}

std::optional<QString> resolve_directory_path(const QString& path) {
    const QByteArray p = native(path);
    if (p.isEmpty())
        return std::nullopt;
    char resolved[PATH_MAX];
    // realpath fails on a missing component, so a path that does not exist gives nothing rather
    // than an error.
    if (!::realpath(p.constData(), resolved))
        return std::nullopt;
    if (!is_directory(QByteArray(resolved)))
        return std::nullopt;
    return QString::fromUtf8(resolved);
}

std::optional<QString> write_text_file(const QString& path, const QString& contents) {
    const QByteArray bytes = contents.toUtf8();
    // Mode 0666 (before the umask) applies only to a new file; an existing file keeps its mode and
    // is truncated.
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The errno from write is kept before close, which could replace it.
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        written += n;
    }
    if (::close(fd) != 0)
        return fail(errno);
    return std::nullopt;
}

void register_commands(CommandBridge& bridge) {
    const ArgSpec pathArg{QStringLiteral("path"), ArgType::String};
    // A missing or non-string path reads as an empty string.
    auto path = [](const QJsonObject& args) {
        return args.value(QStringLiteral("path")).toString();
    };

    bridge.registerCommand(
        {QStringLiteral("ensure_dir"),
         {pathArg},
         CommandThread::Pool,
         [path](const QJsonObject& args) { return reply_from(ensure_dir(path(args))); }});
    bridge.registerCommand(
        {QStringLiteral("ensure_private_dir"),
         {pathArg},
         CommandThread::Pool,
         [path](const QJsonObject& args) { return reply_from(ensure_private_dir(path(args))); }});
    bridge.registerCommand({QStringLiteral("create_new_dir"),
                            {pathArg},
                            CommandThread::Pool,
                            [path](const QJsonObject& args) {
                                const auto outcome = create_new_dir(path(args));
                                if (const auto* error = std::get_if<QString>(&outcome))
                                    return CommandReply::fail(*error);
                                // Replies true when the folder was created and false when the name
                                // is taken; only other failures become an error reply.
                                return CommandReply::ok(std::get<bool>(outcome));
                            }});
    bridge.registerCommand(
        {QStringLiteral("path_exists"),
         {pathArg},
         CommandThread::Pool,
         [path](const QJsonObject& args) { return CommandReply::ok(path_exists(path(args))); }});
    bridge.registerCommand({QStringLiteral("resolve_directory_path"),
                            {pathArg},
                            CommandThread::Pool,
                            [path](const QJsonObject& args) {
                                // Null in the reply means the path is not an existing folder.
                                return CommandReply::ok(
                                    optional_text(resolve_directory_path(path(args))));
                            }});
    bridge.registerCommand({QStringLiteral("write_text_file"),
                            {pathArg, {QStringLiteral("contents"), ArgType::String}},
                            CommandThread::Pool,
                            [path](const QJsonObject& args) {
                                return reply_from(write_text_file(
                                    path(args), args.value(QStringLiteral("contents")).toString()));
                            }});
}

} // namespace tessaly::backend::commands

#include "backend/src/audio_metadata/audio_metadata_commands.h"
#include "backend/src/binary_overrides.h"

namespace tessaly::backend {

void register_backend_commands(CommandBridge& bridge, const AppCliState& state) {
    // All three groups register into the same bridge; the FFmpeg commands also receive the parsed
    // command-line state.
    commands::register_commands(bridge);
    binary_overrides::register_commands(bridge, state);
    audio_metadata::register_commands(bridge);
}

} // namespace tessaly::backend
