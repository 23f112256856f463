#include "backend/src/audio_metadata/working_copy.h"

#include "core/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace tessaly::backend::audio_metadata {
namespace {

Failure system_failure() {
    return Failure(QString::fromLocal8Bit(std::strerror(errno)));
}

// A failed write or flush in the system's words: QFile reports a full disk as
// "Unknown error". `errno` was cleared before the call that failed.
Failure write_failure(const QIODevice& device) {
    return errno != 0 ? system_failure() : Failure(device.errorString());
}

void sync(QFile& file) {
    errno = 0;
    if (file.isWritable() && !file.flush())
        throw write_failure(file);
    if (::fsync(file.handle()) != 0)
        throw system_failure();
}

// A new file in the folder of `path` written by `fill`, synced when asked;
// the caller removes it.
QString create_beside(const QString& path, const std::function<void(QIODevice&)>& fill,
                      bool synced) {
    const QFileInfo info(path);
    // A short name: the destination's own name may already be near the
    // file system's limit.
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.tessaly-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        throw Failure(file.errorString());
    const QString name = file.fileName();
    try {
        fill(file);
        errno = 0;
        if (synced)
            sync(file);
        else if (!file.flush())
            throw write_failure(file);
        file.setPermissions(QFile::permissions(path));
        file.close();
    } catch (...) {
        file.close();
        QFile::remove(name);
        throw;
    }
    return name;
}

void rename_over(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const Failure failure = system_failure();
        QFile::remove(from);
        throw failure;
    }
    // The rename itself lasts once the folder is synced; a folder that cannot
    // be synced still holds a whole file under one of the two names.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

WorkingCopy::WorkingCopy(const QString& destination) : m_destination(destination) {
    QFile source(destination);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(source.errorString());
    // Synced once, by commit(), after every edit.
    m_path = create_beside(
        destination, [&](QIODevice& copy) { copy_to_end(source, 0, copy); }, false);
}

WorkingCopy::~WorkingCopy() {
    if (!m_committed && !m_path.isEmpty())
        QFile::remove(m_path);
}

void WorkingCopy::commit() {
    // TagLib and the tag removals wrote into the copy through their own
    // handles; its data reaches the disk before the rename makes it the track.
    QFile copy(m_path);
    if (!copy.open(QIODevice::ReadOnly))
        throw Failure(copy.errorString());
    sync(copy);
    copy.close();
    rename_over(m_path, m_destination);
    m_committed = true;
}

void replace_file(const QString& path, const std::function<void(QIODevice&)>& fill) {
    rename_over(create_beside(path, fill, true), path);
}

void copy_to_end(QFile& from, qint64 offset, QIODevice& to) {
    if (!from.seek(offset))
        throw Failure(from.errorString());
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = from.read(block.data(), block.size());
        if (got < 0)
            throw Failure(from.errorString());
        if (got == 0)
            return;
        errno = 0;
        if (to.write(block.constData(), got) != got)
            throw write_failure(to);
    }
}

} // namespace tessaly::backend::audio_metadata
