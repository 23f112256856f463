#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly::ui {

// Decodes a byte stream as UTF-8 piece by piece, keeping a multi-byte
// sequence split across pieces for the next one. Invalid bytes become U+FFFD.
class Utf8StreamDecoder {
public:
    QString decode(const QByteArray& bytes);
    // Whatever is still held (an incomplete sequence at the end of the stream).
    QString finish();

private:
    QByteArray m_tail;
};

} // namespace tessaly::ui
