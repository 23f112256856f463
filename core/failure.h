#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace tessaly {

// A failure carries the text a user or a log line shows. Every error raised
// inside Tessaly derives from it.
class Failure : public std::exception {
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Text of any caught exception, for "{{message}}" placeholders.
inline QString failureText(const std::exception& error) {
    if (auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->message();
    return QString::fromUtf8(error.what());
}

} // namespace tessaly
