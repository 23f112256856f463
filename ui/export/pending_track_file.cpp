#include "ui/export/pending_track_file.h"

#include "core/failure.h"
#include "ui/export/export_naming.h"
#include "ui/i18n/message_catalogue.h"

#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tessaly::ui {

namespace {

// The hidden names being written, kept where a signal handler can read them
// without allocating. An export writes at most this many tracks at once; a
// track without a slot is still removed on every other path.
constexpr int kSlots = kMaxPendingTrackFiles;
constexpr std::size_t kPathBytes = 4096;
char g_paths[kSlots][kPathBytes];
std::atomic<bool> g_used[kSlots];

void removePendingOnTerminate(int signalNumber) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load(std::memory_order_acquire))
            ::unlink(g_paths[i]);
    // SA_RESETHAND restored the default action: end as SIGTERM would.
    ::raise(signalNumber);
}

// Only where nothing else handles SIGTERM: the CLI turns it into a
// cancellation, which removes the file on its own way out.
void installTerminateCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return;
        struct sigaction action {};
        action.sa_handler = removePendingOnTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(SIGTERM, &action, nullptr);
    });
}

int claimSlot(const QByteArray& path) {
    if (path.size() >= qsizetype(kPathBytes))
        return -1;
    static std::mutex claiming;
    const std::lock_guard lock(claiming);
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load(std::memory_order_acquire))
            continue;
        std::memcpy(g_paths[i], path.constData(), std::size_t(path.size()) + 1);
        g_used[i].store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

QString systemText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Opens and syncs a file or folder; the error number on failure, else 0.
int syncPath(const QByteArray& path, int flags) {
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

QString extensionOf(const QString& path) {
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

PendingTrackFile::PendingTrackFile(const QString& finalPath) : m_finalPath(finalPath) {
    installTerminateCleanup();
    const QString folder = directoryOf(finalPath);
    // A short name: the final name may already be near the limit. The
    // extension stays, as FFmpeg picks its muxer by it.
    for (int attempt = 0;; ++attempt) {
        const QString name = QStringLiteral(".tessaly-part-%1%2")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'))
                                 .arg(extensionOf(finalPath));
        const QString candidate = joinPath(folder, name);
        const QByteArray native = QFile::encodeName(candidate);
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_path = candidate;
            m_slot = claimSlot(native);
            return;
        }
        const int error = errno;
        if (error != EEXIST || attempt >= 100)
            throw Failure(fileWriteFailure(finalPath, systemText(error)));
    }
}

PendingTrackFile::~PendingTrackFile() {
    if (!m_committed && !m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    if (m_slot >= 0)
        g_used[m_slot].store(false, std::memory_order_release);
}

void PendingTrackFile::commit() {
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_finalPath);
    int error = syncPath(from, O_RDONLY);
    if (!error && ::rename(from.constData(), to.constData()) != 0)
        error = errno;
    if (error)
        throw Failure(fileWriteFailure(m_finalPath, systemText(error)));
    m_committed = true;
    // The rename itself reaches the disk with the folder.
    syncPath(QFile::encodeName(directoryOf(m_finalPath)), O_RDONLY | O_DIRECTORY);
}

QString fileWriteFailure(const QString& path, const QString& systemText) {
    return translate(QStringLiteral("exportFlow.writeFailed"),
                     {{QStringLiteral("path"), path}, {QStringLiteral("error"), systemText}});
}

QString fileSystemProblemIn(const QString& ffmpegOutput) {
    // FFmpeg prints the C library's English texts.
    struct Known {
        int errorNumber;
        const char* text;
    };
    static constexpr std::array<Known, 4> known{{{ENOSPC, "No space left on device"},
                                                 {EDQUOT, "Disk quota exceeded"},
                                                 {EFBIG, "File too large"},
                                                 {EROFS, "Read-only file system"}}};
    for (const Known& k : known)
        if (ffmpegOutput.contains(QLatin1String(k.text)))
            return systemText(k.errorNumber);
    // A file-size limit kills FFmpeg with SIGXFSZ (see FfmpegRunner::exitMessage).
    const QString sizeLimit = QString::fromLocal8Bit(::strsignal(SIGXFSZ));
    if (ffmpegOutput.contains(sizeLimit))
        return sizeLimit;
    return QString();
}

} // namespace tessaly::ui
