/*
 * Builds JSON text by hand. JsonValue is a kind tag plus one field per kind. The array and object
 * builders append in call order, and write recurses with a depth that sets the indentation. Object
 * members are a list of key-value pairs: insertion order is kept, and a repeated key is printed
 * twice. quoted turns a string into a JSON string literal.
 */
#include "app/cli/cli_json.h"

#include <QLocale>
#include <cmath>

namespace tessaly::cli {

namespace {

QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    // Walks UTF-16 code units. Non-ASCII characters, including surrogate halves, are copied
    // unchanged.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString indentOf(int depth) {
    // Four spaces per level, so depth 2 gives 8 spaces.
    return QString(depth * 4, u' ');
}

} // namespace

JsonValue::JsonValue(double number) : m_kind(Kind::Number), m_number(number) {}
JsonValue::JsonValue(int number) : m_kind(Kind::Number), m_number(number) {}
JsonValue::JsonValue(bool flag) : m_kind(Kind::Bool), m_flag(flag) {}
JsonValue::JsonValue(const QString& text) : m_kind(Kind::String), m_text(text) {}

JsonValue JsonValue::array(QList<JsonValue> items) {
    JsonValue value;
    value.m_kind = Kind::Array;
    value.m_items = std::move(items);
    return value;
}

JsonValue JsonValue::object() {
    JsonValue value;
    value.m_kind = Kind::Object;
    return value;
}

// Neither builder checks m_kind. write prints m_items only for arrays and m_members only for
// objects.
JsonValue& JsonValue::append(JsonValue item) {
    m_items.append(std::move(item));
    return *this;
}

JsonValue& JsonValue::insert(const QString& key, JsonValue value) {
    m_members.append({key, std::move(value)});
    return *this;
}

QString JsonValue::toText() const {
    QString out;
    write(out, 0);
    // Only the top-level text ends in a line break; nested values are written without one.
    return out + u'\n';
}

void JsonValue::write(QString& out, int depth) const {
    switch (m_kind) {
    case Kind::Null:
        out += QStringLiteral("null");
        return;
    case Kind::Bool:
        out += m_flag ? QStringLiteral("true") : QStringLiteral("false");
        return;
    case Kind::Number:
        // JSON has no NaN or infinity.
        out += std::isfinite(m_number)
                   ? QString::number(m_number, 'g', QLocale::FloatingPointShortest)
                   : QStringLiteral("null");
        return;
    case Kind::String:
        out += quoted(m_text);
        return;
    case Kind::Array:
        // Empty arrays and objects stay on one line and take no indentation.
        if (m_items.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            out += indentOf(depth + 1);
            m_items[i].write(out, depth + 1);
            // Every element but the last is followed by a comma; the closing bracket gets the
            // parent's indentation.
            out += i + 1 < m_items.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += indentOf(depth) + u']';
        return;
    case Kind::Object:
        if (m_members.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            out += indentOf(depth + 1) + quoted(m_members[i].first) + QStringLiteral(": ");
            m_members[i].second.write(out, depth + 1);
            out += i + 1 < m_members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += indentOf(depth) + u'}';
        return;
    }
}

} // namespace tessaly::cli
