#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace tessaly::test {

// A short tone in the container of the extension (mp3, wav, aiff, flac,
// opus, ogg, m4a), written by FFmpeg without its own encoder tags unless
// `extraArgs` add some.
QString makeTrack(const QTemporaryDir& dir, const QString& name, const QStringList& extraArgs = {});

// Small real images made by FFmpeg: "jpg", "png", "gif", "bmp".
QByteArray makeImage(const QTemporaryDir& dir, const QString& extension, int width = 16,
                     int height = 12);

// Runs a backend metadata command on the calling thread; the error text or
// the value.
struct CommandResult {
    QJsonValue value;
    std::optional<QString> error;
};
CommandResult readMetadata(const QString& path);
CommandResult writeMetadata(const QString& path, const QString& format, const QJsonObject& plan);

// ffprobe's view of a file: format tags merged with the audio stream's tags
// (Ogg keeps them there), keys lower-cased.
QJsonObject probeTags(const QString& path);
// ffprobe's summary of the attached pictures: codec names in stream order.
QStringList probePictureCodecs(const QString& path);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace tessaly::test

#include "ui/metadata/metadata_records.h"

#include <ostream>

namespace tessaly::ui {
// Readable gtest output for the metadata records.
inline std::string text(const std::optional<QString>& value) {
    return value ? "\"" + value->toStdString() + "\"" : std::string("null");
}
inline void PrintTo(const MetadataEntryDescriptor& e, std::ostream* os) {
    *os << "{" << text(e.semanticKey) << ", " << text(e.originalKey) << ", " << text(e.value)
        << ", " << text(e.language) << ", " << text(e.description) << ", "
        << e.tagType.toStdString() << ", " << e.tagIndex << "}";
}
inline void PrintTo(const MetadataPlanEntry& e, std::ostream* os) {
    *os << "{" << text(e.key) << ", [" << e.values.join(u", ").toStdString() << "], "
        << text(e.language) << ", " << text(e.description) << "}";
}
} // namespace tessaly::ui
