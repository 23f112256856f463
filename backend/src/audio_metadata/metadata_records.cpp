/*
 * Converts between the metadata records and their JSON. descriptor_to_json turns a FileMetadata
 * read from a file into entry and picture objects for the UI layer. plan_from_json checks the plan
 * the UI layer sends back and decodes it. A picture's position in FileMetadata::pictures is the
 * index a plan later names in pictureIndices.
 */
#include "backend/src/audio_metadata/metadata_records.h"

#include <QJsonArray>

namespace tessaly::backend::audio_metadata {
namespace {

// An absent optional becomes an explicit null, so every key is present in each output object.
QJsonValue text_or_null(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A JSON member that may be missing or null; `ok` turns false for a wrong type.
std::optional<QString> optional_text(const QJsonObject& object, const QString& key, bool& ok) {
    // `ok` is only ever lowered, never reset, so several reads can share one flag and check it
    // once.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

QJsonObject descriptor_to_json(const FileMetadata& metadata) {
    // Keys are inserted in the documented order; note that QJsonObject keeps
    // them sorted, so the order only shows where a serialiser preserves it.
    QJsonArray entries;
    for (const MetadataEntry& entry : metadata.entries) {
        QJsonObject object;
        object.insert(QStringLiteral("semanticKey"), text_or_null(entry.semanticKey));
        object.insert(QStringLiteral("originalKey"), entry.originalKey);
        object.insert(QStringLiteral("value"), entry.value);
        object.insert(QStringLiteral("language"), text_or_null(entry.language));
        object.insert(QStringLiteral("description"), text_or_null(entry.description));
        object.insert(QStringLiteral("tagType"), tag_type_name(entry.tagType));
        object.insert(QStringLiteral("tagIndex"), entry.tagIndex);
        entries.append(object);
    }
    QJsonArray pictures;
    // The loop position is written out as `index`, the number a plan gives back in pictureIndices.
    for (qsizetype i = 0; i < metadata.pictures.size(); ++i) {
        const StoredPicture& picture = metadata.pictures[i];
        QJsonObject object;
        object.insert(QStringLiteral("index"), qint64(i));
        object.insert(QStringLiteral("mimeType"),
                      text_or_null(picture_mime_name(picture.mimeType)));
        object.insert(QStringLiteral("pictureType"), picture_type_name(picture.typeCode));
        // An empty description is sent as null, like the absent texts of entries.
        object.insert(QStringLiteral("description"), picture.description.isEmpty()
                                                         ? QJsonValue(QJsonValue::Null)
                                                         : QJsonValue(picture.description));
        // Only the byte count goes into the JSON; the image data stays in the record.
        object.insert(QStringLiteral("byteLength"), qint64(picture.data.size()));
        object.insert(QStringLiteral("tagIndex"), picture.tagIndex);
        pictures.append(object);
    }
    QJsonObject json;
    json.insert(QStringLiteral("entries"), entries);
    json.insert(QStringLiteral("pictures"), pictures);
    return json;
}

std::optional<MetadataPlan> plan_from_json(const QJsonObject& json, QString* error) {
    // Each failure stores its message when `error` is non-null and returns nothing, so the first
    // problem ends decoding and a partial plan is never returned.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    bool ok = true;
    MetadataPlan plan;
    // A missing or null sourcePath just stays empty; only a value of another type fails.
    plan.sourcePath = optional_text(json, QStringLiteral("sourcePath"), ok);
    if (!ok)
        return fail(QStringLiteral("Invalid metadata plan: sourcePath must be a string."));
    const QJsonValue entries = json.value(QStringLiteral("entries"));
    // A missing or null entries value counts as no entries, because toArray gives an empty array
    // for it.
    if (!entries.isArray() && !entries.isUndefined() && !entries.isNull())
        return fail(QStringLiteral("Invalid metadata plan: entries must be an array."));
    for (const QJsonValue& item : entries.toArray()) {
        // For an item that is not an object, toObject gives an empty object, and the isObject test
        // below rejects the item.
        const QJsonObject object = item.toObject();
        const QJsonValue key = object.value(QStringLiteral("key"));
        const QJsonValue values = object.value(QStringLiteral("values"));
        if (!item.isObject() || !key.isString() || !values.isArray())
            return fail(
                QStringLiteral("Invalid metadata plan: every entry needs a key and values."));
        PlanEntry entry;
        entry.key = key.toString();
        for (const QJsonValue& value : values.toArray()) {
            if (!value.isString())
                return fail(QStringLiteral("Invalid metadata plan: values must be strings."));
            entry.values.append(value.toString());
        }
        // Both reads share `ok`, so the single check after them catches a bad language, a bad
        // description or both.
        entry.language = optional_text(object, QStringLiteral("language"), ok);
        entry.description = optional_text(object, QStringLiteral("description"), ok);
        if (!ok)
            return fail(
                QStringLiteral("Invalid metadata plan: language and description must be strings."));
        plan.entries.append(entry);
    }
    const QJsonValue indices = json.value(QStringLiteral("pictureIndices"));
    if (!indices.isArray() && !indices.isUndefined() && !indices.isNull())
        return fail(QStringLiteral("Invalid metadata plan: pictureIndices must be an array."));
    for (const QJsonValue& index : indices.toArray()) {
        const double number = index.toDouble(-1);
        if (!index.isDouble() || number < 0 || number != double(qint64(number)))
            return fail(
                QStringLiteral("Invalid metadata plan: picture indices must be whole numbers."));
        plan.pictureIndices.append(qint64(number));
    }
    return plan;
}

} // namespace tessaly::backend::audio_metadata
