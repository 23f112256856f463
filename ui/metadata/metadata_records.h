#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The metadata records the UI layer exchanges with the backend's
// read_audio_metadata and write_audio_metadata commands.
namespace tessaly::ui {

struct MetadataEntryDescriptor {
    std::optional<QString> semanticKey;
    QString originalKey;
    QString value;
    std::optional<QString> language;
    std::optional<QString> description;
    QString tagType;
    int tagIndex = 0;
    bool operator==(const MetadataEntryDescriptor&) const = default;
};

struct PictureDescriptor {
    int index = 0;
    std::optional<QString> mimeType;
    QString pictureType;
    std::optional<QString> description;
    qint64 byteLength = 0;
    int tagIndex = 0;
    bool operator==(const PictureDescriptor&) const = default;
};

struct AudioMetadataDescriptor {
    QList<MetadataEntryDescriptor> entries;
    QList<PictureDescriptor> pictures;
    bool operator==(const AudioMetadataDescriptor&) const = default;

    // Missing or mistyped members read as empty; the backend is the only
    // producer of this JSON.
    static AudioMetadataDescriptor fromJson(const QJsonObject& json);
};

struct MetadataPlanEntry {
    QString key;
    QList<QString> values;
    std::optional<QString> language;
    std::optional<QString> description;
    bool operator==(const MetadataPlanEntry&) const = default;
};

struct AudioMetadataPlan {
    std::optional<QString> sourcePath;
    QList<MetadataPlanEntry> entries;
    QList<int> pictureIndices;
    bool operator==(const AudioMetadataPlan&) const = default;

    QJsonObject toJson() const;
};

} // namespace tessaly::ui
