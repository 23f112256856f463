/*
 * Converts between the backend's metadata JSON and the UI records. fromJson builds a descriptor
 * from the read result's entries and pictures arrays, and toJson turns a plan into the object sent
 * for writing. Optional text members map to a JSON string when present and to null when absent, in
 * both directions.
 */
#include "ui/metadata/metadata_records.h"

#include <QJsonArray>

namespace tessaly::ui {
namespace {

// Only a JSON string counts as present; null, a number or a missing member all give none, so an
// empty string stays distinct from an absent one.
std::optional<QString> optionalText(const QJsonValue& value) {
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Absent text is written as an explicit JSON null, not left out of the object.
QJsonValue textOrNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

AudioMetadataDescriptor AudioMetadataDescriptor::fromJson(const QJsonObject& json) {
    AudioMetadataDescriptor descriptor;
    // A missing entries member reads as an empty array, and a non-object item reads as an empty
    // object, which still appends an entry with empty keys and tagIndex 0.
    for (const QJsonValue& item : json.value(u"entries").toArray()) {
        const QJsonObject o = item.toObject();
        descriptor.entries.append({optionalText(o.value(u"semanticKey")),
                                   o.value(u"originalKey").toString(), o.value(u"value").toString(),
                                   optionalText(o.value(u"language")),
                                   optionalText(o.value(u"description")),
                                   o.value(u"tagType").toString(), o.value(u"tagIndex").toInt()});
    }
    for (const QJsonValue& item : json.value(u"pictures").toArray()) {
        const QJsonObject o = item.toObject();
        descriptor.pictures.append(
            {o.value(u"index").toInt(), optionalText(o.value(u"mimeType")),
             o.value(u"pictureType").toString(), optionalText(o.value(u"description")),
             qint64(o.value(u"byteLength").toDouble()), o.value(u"tagIndex").toInt()});
    }
    return descriptor;
}

QJsonObject AudioMetadataPlan::toJson() const {
    QJsonArray entryArray;
    for (const MetadataPlanEntry& entry : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("key"), entry.key);
        o.insert(QStringLiteral("values"), QJsonArray::fromStringList(entry.values));
        o.insert(QStringLiteral("language"), textOrNull(entry.language));
        o.insert(QStringLiteral("description"), textOrNull(entry.description));
        entryArray.append(o);
    }
    QJsonArray indices;
    for (int index : pictureIndices)
        indices.append(index);
    QJsonObject json;
    json.insert(QStringLiteral("sourcePath"), textOrNull(sourcePath));
    json.insert(QStringLiteral("entries"), entryArray);
    json.insert(QStringLiteral("pictureIndices"), indices);
    return json;
}

} // namespace tessaly::ui
