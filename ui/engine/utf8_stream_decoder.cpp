#include "ui/engine/utf8_stream_decoder.h"

namespace tessaly::ui {

namespace {

// Length of the sequence a lead byte starts; 1 for ASCII and stray bytes.
int sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

QString Utf8StreamDecoder::decode(const QByteArray& bytes) {
    QByteArray data = m_tail.isEmpty() ? bytes : m_tail + bytes;
    m_tail.clear();
    // Find where the last sequence starts (at most three bytes back) and keep
    // it for the next piece if it is not complete yet.
    const qsizetype size = data.size();
    qsizetype start = size;
    for (int back = 1; back <= 3 && size - back >= 0; ++back) {
        const auto byte = static_cast<unsigned char>(data.at(size - back));
        if ((byte & 0xC0) != 0x80) {
            start = size - back;
            break;
        }
    }
    if (start < size) {
        const int needed = sequenceLength(static_cast<unsigned char>(data.at(start)));
        if (needed > 1 && start + needed > size) {
            m_tail = data.mid(start);
            data.truncate(start);
        }
    }
    return QString::fromUtf8(data);
}

QString Utf8StreamDecoder::finish() {
    const QString rest = QString::fromUtf8(m_tail);
    m_tail.clear();
    return rest;
}

} // namespace tessaly::ui
