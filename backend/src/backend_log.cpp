#include "backend/src/backend_log.h"

#include "backend/src/commands.h"

#include <QFileInfo>

namespace tessaly::backend {

namespace {
BackendLog* g_current = nullptr;

bool passes_filter(LogLevel level) {
    return level == LogLevel::Info || level == LogLevel::Log || level == LogLevel::Warn ||
           level == LogLevel::Error;
}
} // namespace

BackendLog::BackendLog(QString filePath) : m_path(std::move(filePath)), m_file(m_path) {
    commands::ensure_dir(QFileInfo(m_path).absolutePath());
    m_file.open(QIODevice::Append | QIODevice::Text);
}

void BackendLog::write(LogLevel level, const QString& /*target*/, const QString& message) {
    if (!passes_filter(level))
        return;
    // A warning Qt raises while this thread writes (a failed reopen, a full
    // disk) comes back here through the message handler: drop it instead of
    // locking the mutex this thread already holds.
    thread_local bool writing = false;
    if (writing)
        return;
    writing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{writing};
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    rotateIfLarge();
    if (!m_file.isOpen())
        return; // the reopen after rotation failed: nothing to write to
    m_file.write(message.toUtf8());
    m_file.write("\n");
    m_file.flush();
}

void BackendLog::rotateIfLarge() {
    if (m_file.size() < kRotateAtBytes)
        return;
    // Keep one previous file so a long session cannot fill the disk.
    m_file.close();
    const QString previous = m_path + QStringLiteral(".1");
    QFile::remove(previous);
    QFile::rename(m_path, previous);
    m_file.open(QIODevice::Append | QIODevice::Text);
}

BackendLog* BackendLog::current() {
    return g_current;
}
void BackendLog::setCurrent(BackendLog* log) {
    g_current = log;
}

} // namespace tessaly::backend
