#pragma once

#include "backend/src/audio_metadata/key_table.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The records the metadata commands exchange with the UI layer, and their JSON.
namespace tessaly::backend::audio_metadata {

struct MetadataEntry {
    std::optional<QString> semanticKey;
    QString originalKey;
    QString value;
    std::optional<QString> language;
    std::optional<QString> description;
    TagType tagType = TagType::Id3v2;
    int tagIndex = 0;
};

// A picture as stored in a file; its position in FileMetadata::pictures is its
// picture index.
struct StoredPicture {
    QString mimeType; // as stored; canonical names come from picture_mime_name
    int typeCode = 0;
    QString description;
    QByteArray data;
    int tagIndex = 0;
};

// Everything read from one file: entries in reading order, pictures in
// picture-index order.
struct FileMetadata {
    QList<MetadataEntry> entries;
    QList<StoredPicture> pictures;
};

struct PlanEntry {
    QString key;
    QList<QString> values;
    std::optional<QString> language;
    std::optional<QString> description;
};

struct MetadataPlan {
    std::optional<QString> sourcePath;
    QList<PlanEntry> entries;
    QList<qint64> pictureIndices;
};

// {"entries": [...], "pictures": [...]}.
QJsonObject descriptor_to_json(const FileMetadata& metadata);
// Decodes a plan; on a malformed plan returns nothing and sets `error`.
std::optional<MetadataPlan> plan_from_json(const QJsonObject& json, QString* error);

} // namespace tessaly::backend::audio_metadata
