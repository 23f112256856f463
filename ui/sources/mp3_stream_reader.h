#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <algorithm>

namespace tessaly::ui {

// Reads a random-access device forward in chunks and answers "the bytes from
// here on". Only a window around the current position is held, so a file of
// any size costs about one chunk of memory (plus the largest look-ahead,
// such as a Lyrics3 block).
class Mp3StreamReader {
public:
    explicit Mp3StreamReader(QIODevice& device) : m_device(device), m_size(device.size()) {}

    // The device's size when the walk began.
    qint64 size() const { return m_size; }

    // Up to `count` bytes from `pos` on; fewer only at the end of the data.
    // A position may lie up to kKeepBehind before the furthest one asked for
    // (the walker looks ahead, then steps back one byte to resynchronise).
    QByteArrayView peek(qint64 pos, qsizetype count) {
        if (pos > m_base + m_buffer.size() + kChunkBytes && !m_end) {
            // Far past everything held (a large tag was skipped): jump there.
            m_buffer.clear();
            m_base = pos;
            if (!m_device.seek(pos))
                m_end = true;
        }
        while (pos + count > m_base + m_buffer.size() && !m_end) {
            const qint64 drop = std::clamp<qint64>(pos - kKeepBehind - m_base, 0, m_buffer.size());
            m_buffer.remove(0, qsizetype(drop));
            m_base += drop;
            const QByteArray more = m_device.read(std::max<qint64>(count, kChunkBytes));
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

    static constexpr qint64 kKeepBehind = 64 * 1024;

private:
    static constexpr qsizetype kChunkBytes = 1 << 20;
    QIODevice& m_device;
    qint64 m_size = 0;
    QByteArray m_buffer;
    qint64 m_base = 0; // file position of m_buffer[0]
    bool m_end = false;
};

} // namespace tessaly::ui
