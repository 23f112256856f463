#include "backend/src/audio_metadata/working_copy.h"

#include "core/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace tessaly::backend::audio_metadata {
namespace {

// An open temporary file in the folder of `path`; the caller removes it.
QString create_beside(const QString& path, const std::function<void(QFile&)>& fill) {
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
        if (!file.flush())
            throw Failure(file.errorString());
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
        const QString text = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(from);
        throw Failure(text);
    }
}

} // namespace

WorkingCopy::WorkingCopy(const QString& destination) : m_destination(destination) {
    QFile source(destination);
    if (!source.open(QIODevice::ReadOnly))
        throw Failure(source.errorString());
    m_path = create_beside(destination, [&](QFile& copy) {
        while (!source.atEnd()) {
            const QByteArray block = source.read(1 << 20);
            if (block.isEmpty() && source.error() != QFile::NoError)
                throw Failure(source.errorString());
            if (copy.write(block) != block.size())
                throw Failure(copy.errorString());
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
    const QString temporary = create_beside(path, [&](QFile& file) {
        if (file.write(content) != content.size())
            throw Failure(file.errorString());
    });
    rename_over(temporary, path);
}

} // namespace tessaly::backend::audio_metadata
