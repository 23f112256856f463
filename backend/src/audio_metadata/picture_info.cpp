/*
 * Checks that picture bytes match their MIME type, and reads the size and colour information a
 * FLAC picture block needs from the image's own headers. accepted_image_kind is asked first, and
 * the kind it gives picks the PNG or JPEG reader in read_picture_info. Both readers give nothing,
 * rather than partial information, when the header is missing or cut short.
 */
#include "backend/src/audio_metadata/picture_info.h"

#include "backend/src/audio_metadata/key_table.h"

#include <QtEndian>

namespace tessaly::backend::audio_metadata {
namespace {

std::optional<PictureInfo> png_info(const QByteArray& data) {
    // Signature (8), IHDR length and type (8), width, height, depth, colour type.
    if (data.size() < 26 || data.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(data.constData());
    PictureInfo info;
    // IHDR holds width and height as big-endian 32-bit values at bytes 16 and 20 of the file.
    info.width = int(qFromBigEndian<quint32>(b + 16));
    info.height = int(qFromBigEndian<quint32>(b + 20));
    const int depth = b[24];
    const int colourType = b[25];
    // Grey (0) and palette (3) have one sample per pixel. For example, 8-bit RGBA (type 6) gives 8
    // × 4 = 32 bits.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    info.colorDepth = depth * channels;
    if (colourType == 3) {
        // Walk the chunks to the palette.
        qsizetype offset = 8;
        while (data.size() - offset >= 12) {
            const quint32 length = qFromBigEndian<quint32>(b + offset);
            if (data.mid(offset + 4, 4) == "PLTE") {
                info.numColors = int(length / 3);
                break;
            }
            if (qint64(length) > data.size() - offset - 12 || data.mid(offset + 4, 4) == "IDAT")
                break;
            // A chunk is its length, type, data and CRC, so it spans 12 bytes beyond its data.
            // PLTE must come before IDAT, which is why the walk stops there. A 768-byte palette
            // gives 256 colours.
            offset += 12 + length;
        }
    }
    if (info.width <= 0 || info.height <= 0)
        return std::nullopt;
    return info;
}

std::optional<PictureInfo> jpeg_info(const QByteArray& data) {
    const auto* b = reinterpret_cast<const uchar*>(data.constData());
    qsizetype offset = 2;
    while (data.size() - offset >= 4) {
        if (b[offset] != 0xFF)
            return std::nullopt;
        const uchar marker = b[offset + 1];
        if (marker == 0xFF) { // fill byte
            ++offset;
            continue;
        }
        // SOI, RST0 to RST7 and TEM stand alone with no length field.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            offset += 2;
            continue;
        }
        const quint16 length = qFromBigEndian<quint16>(b + offset + 2);
        // C4, C8 and CC fall in this range but are table or reserved markers, not frame headers.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 8 || data.size() - offset < 10)
                return std::nullopt;
            PictureInfo info;
            // The frame header holds precision at +4, height at +5, width at +7 and the component
            // count at +9. For example, 8-bit precision with 3 components gives 24.
            info.colorDepth = b[offset + 4] * b[offset + 9];
            info.height = qFromBigEndian<quint16>(b + offset + 5);
            info.width = qFromBigEndian<quint16>(b + offset + 7);
            if (info.width <= 0)
                return std::nullopt;
            return info;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return std::nullopt; // image data before any frame header
        // The length counts its own two bytes but not the two marker bytes.
        offset += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<ImageKind> accepted_image_kind(const QString& mimeType, const QByteArray& data) {
    const auto name = picture_mime_name(mimeType);
    if (name == QStringLiteral("image/png") && data.startsWith("\x89PNG\r\n\x1a\n"))
        return ImageKind::Png;
    if (name == QStringLiteral("image/jpeg") && data.startsWith("\xff\xd8\xff"))
        return ImageKind::Jpeg;
    return std::nullopt;
}

std::optional<PictureInfo> read_picture_info(ImageKind kind, const QByteArray& data) {
    return kind == ImageKind::Png ? png_info(data) : jpeg_info(data);
}

} // namespace tessaly::backend::audio_metadata
