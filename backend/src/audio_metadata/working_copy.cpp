#include "backend/src/audio_metadata/working_copy.h"

#include "core/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace tessaly::backend::audio_metadata {
namespace {

QString system_text(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Writes all of `bytes` to the descriptor; the system's text on failure
// (QFile reports a full disk as "Unknown error").
void write_all(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure(system_text(errno));
        written += n;
    }
}

// A temporary file in the folder of `path`, filled through `fill`; the
// caller removes it.
QString create_beside(const QString& path, const std::function<void(int)>& fill) {
    const QFileInfo info(path);
    // A short name: the destination's own name may already be near the
    // file system's limit.
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.tessaly-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        throw Failure(file.errorString());
    const QString name = file.fileName();
    try {
        fill(int(file.handle()));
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
        const QString text = system_text(errno);
        QFile::remove(from);
        throw Failure(text);
    }
}

} // namespace

WorkingCopy::WorkingCopy(const QString& destination) : m_destination(destination) {
    QFile source(destination);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(source.errorString());
    m_path = create_beside(destination, [&](int copy) {
        while (!source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            if (block.isEmpty() && source.error() != QFile::NoError)
                throw Failure(source.errorString());
            write_all(copy, block);
        }
    });
}

WorkingCopy::~WorkingCopy() {
    if (!m_committed && !m_path.isEmpty())
        QFile::remove(m_path);
}

void WorkingCopy::commit() {
    rename_over(m_path, m_destination);
    m_committed = true;
}

void replace_file_content(const QString& path, const QByteArray& content) {
    const QString temporary = create_beside(path, [&](int file) { write_all(file, content); });
    rename_over(temporary, path);
}

} // namespace tessaly::backend::audio_metadata
