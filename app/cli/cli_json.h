#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tessaly::cli {

// A JSON value that keeps the order of its members and prints every number
// with the shortest text that reads back as the same double (QJsonDocument
// sorts keys and rounds to six digits).
class JsonValue {
public:
    JsonValue() = default; // null
    JsonValue(double number);
    JsonValue(int number);
    JsonValue(bool flag);
    JsonValue(const QString& text);
    template <typename T> JsonValue(const std::optional<T>& value) {
        if (value)
            *this = JsonValue(*value);
    }

    static JsonValue array(QList<JsonValue> items = {});
    static JsonValue object();

    // Appends to an array, or adds a member to an object.
    JsonValue& append(JsonValue item);
    JsonValue& insert(const QString& key, JsonValue value);

    // Indented by four spaces per level, with a final line break.
    QString toText() const;

private:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    void write(QString& out, int depth) const;

    Kind m_kind = Kind::Null;
    double m_number = 0;
    bool m_flag = false;
    QString m_text;
    QList<JsonValue> m_items;
    QList<std::pair<QString, JsonValue>> m_members;
};

} // namespace tessaly::cli
