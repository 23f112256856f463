#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

namespace tessaly::ui {

// Reads a random-access device forward in chunks and answers "the bytes from here on" for
// positions at or after the last one asked for. Only a window around the
// current position is held, so a file of any size costs one chunk of memory
// (plus the length of the largest look-ahead, such as a Lyrics3 block).
class Mp3StreamReader {
public:
    explicit Mp3StreamReader(QIODevice& device) : m_device(device), m_size(device.size()) {}

    // The device's size when the walk began.
    qint64 size() const { return m_size; }

    // Up to `count` bytes from `pos` on; fewer only at the end of the data.
    // Bytes before `pos` may be dropped: positions must not go backwards.
    QByteArrayView peek(qint64 pos, qsizetype count) {
        if (pos >= m_base + m_buffer.size() && !m_end) {
            // Past everything held (a large tag was skipped): jump there.
            m_buffer.clear();
            m_base = pos;
            if (!m_device.isSequential() && m_device.pos() != pos && !m_device.seek(pos))
                m_end = true;
        }
        while (pos + count > m_base + m_buffer.size() && !m_end) {
            m_buffer.remove(0, qsizetype(std::min<qint64>(pos - m_base, m_buffer.size())));
            m_base = std::min(pos, m_base + m_buffer.size());
            const qsizetype want = std::max<qsizetype>(count, kChunkBytes);
            const QByteArray more = m_device.read(want);
            if (more.isEmpty())
                m_end = true;
            m_buffer.append(more);
        }
        const qint64 offset = pos - m_base;
        if (offset < 0 || offset >= m_buffer.size())
            return {};
        return QByteArrayView(m_buffer).sliced(
            qsizetype(offset), std::min<qsizetype>(count, m_buffer.size() - qsizetype(offset)));
    }

private:
    static constexpr qsizetype kChunkBytes = 1 << 20;
    QIODevice& m_device;
    qint64 m_size = 0;
    QByteArray m_buffer;
    qint64 m_base = 0; // file position of m_buffer[0]
    bool m_end = false;
};

} // namespace tessaly::ui
