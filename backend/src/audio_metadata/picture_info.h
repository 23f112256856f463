#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Picture checks of the writer: which pictures may be written, and the size
// and colour information a FLAC picture block carries.
namespace tessaly::backend::audio_metadata {

enum class ImageKind { Png, Jpeg };

// PNG or JPEG when the canonical MIME name and the magic bytes agree.
std::optional<ImageKind> accepted_image_kind(const QString& mimeType, const QByteArray& data);

struct PictureInfo {
    int width = 0;
    int height = 0;
    int colorDepth = 0; // bits per pixel
    int numColors = 0;  // palette entries, 0 without a palette
};

// From the PNG IHDR (and PLTE) or the JPEG start-of-frame marker; nothing
// when the data does not hold them.
std::optional<PictureInfo> read_picture_info(ImageKind kind, const QByteArray& data);

} // namespace tessaly::backend::audio_metadata
