/*
 * Gives gtest PrintTo overloads for QString and QStringList inside Qt's namespace, so lookup finds
 * them for failure messages.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

// Readable gtest messages for Qt's strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
