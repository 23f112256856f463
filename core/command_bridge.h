#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tessaly {

// What a backend command answers: a JSON value or a plain error text. Commands
// never throw across the bridge.
struct CommandReply {
    QJsonValue value;
    std::optional<QString> error;

    static CommandReply ok(QJsonValue value = QJsonValue::Null) { return {std::move(value), {}}; }
    static CommandReply fail(QString text) { return {QJsonValue::Null, std::move(text)}; }
};

enum class ArgType { String, Bool, Number, Object, Array };

struct ArgSpec {
    QString key; // camelCase, as the UI layer sends it
    ArgType type;
};

enum class CommandThread {
    Pool, // file and metadata work: runs on the thread pool
    Main, // window work: runs on the main thread
};

struct CommandSpec {
    QString name;
    QList<ArgSpec> args;
    CommandThread thread = CommandThread::Pool;
    std::function<CommandReply(const QJsonObject&)> handler;
};

// The channel between the UI layer and the backend. The backend registers one
// handler per command; arguments are decoded before a handler runs, so a
// missing key or a wrong JSON type fails with the bridge's own text.
class CommandBridge {
public:
    void registerCommand(CommandSpec spec);
    bool hasCommand(const QString& name) const;

    // Resolves to the command's value; throws Failure with its error text.
    QCoro::Task<QJsonValue> invoke(QString name, QJsonObject args) const;

    // Runs the command on the calling thread (used by the CLI's synchronous
    // paths and by tests of the decoding).
    CommandReply invokeBlocking(const QString& name, const QJsonObject& args) const;

    // The bridge the running application uses; set by whoever builds it.
    static CommandBridge* current();
    static void setCurrent(CommandBridge* bridge);

private:
    const CommandSpec* find(const QString& name) const;
    static std::optional<QString> decodeError(const CommandSpec& spec, const QJsonObject& args);

    QList<CommandSpec> m_commands;
};

} // namespace tessaly
