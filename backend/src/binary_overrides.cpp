#include "backend/src/binary_overrides.h"

#include "backend/src/commands.h"
#include "backend/src/os_error.h"
#include "core/command_bridge.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::backend::binary_overrides {

namespace {
const QString kOption = QStringLiteral("--ffmpeg-path");
} // namespace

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
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return parse_external_binary_overrides(arguments);
}

QByteArray wrapper_script_contents(const QString& ffmpegPath) {
    QString quoted = ffmpegPath;
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\"'\"'"));
    const QString script = QStringLiteral("#!/bin/sh\nexec '%1' \"$@\"\n").arg(quoted);
    return script.toUtf8();
}

std::optional<QString>
configure_external_binary_wrappers(const QString& cacheDirectory,
                                   const std::optional<QString>& ffmpegPath) {
    if (!ffmpegPath)
        return std::nullopt;
    if (cacheDirectory.isEmpty())
        return QStringLiteral("Failed to resolve app cache directory: no cache directory is known");
    if (auto error = commands::ensure_dir(cacheDirectory))
        return QStringLiteral("Failed to create app cache directory: ") + *error;

    const QString wrapperPath =
        QDir(cacheDirectory).filePath(QStringLiteral("external-ffmpeg.cmd"));
    const QByteArray native = QFile::encodeName(wrapperPath);
    const QByteArray contents = wrapper_script_contents(*ffmpegPath);

    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int writeError = fd < 0 ? errno : 0;
    qsizetype written = 0;
    while (!writeError && written < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + written,
                                  static_cast<size_t>(contents.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            writeError = errno;
        else
            written += n;
    }
    if (fd >= 0 && ::close(fd) != 0 && !writeError)
        writeError = errno;
    if (writeError)
        return QStringLiteral("Failed to write external binary wrapper at %1: %2")
            .arg(wrapperPath, os_error_text(writeError));

    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return QStringLiteral("Failed to read wrapper metadata: ") + os_error_text(errno);
    if (::chmod(native.constData(), 0755) != 0)
        return QStringLiteral("Failed to set wrapper permissions: ") + os_error_text(errno);
    return std::nullopt;
}

void register_commands(CommandBridge& bridge, AppCliState state) {
    bridge.registerCommand({QStringLiteral("get_external_binary_overrides"),
                            {},
                            CommandThread::Pool,
                            [state](const QJsonObject&) {
                                QJsonObject reply;
                                reply.insert(QStringLiteral("ffmpegPath"),
                                             state.ffmpegPath ? QJsonValue(*state.ffmpegPath)
                                                              : QJsonValue(QJsonValue::Null));
                                return CommandReply::ok(reply);
                            }});
}

} // namespace tessaly::backend::binary_overrides
