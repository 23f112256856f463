/*
 * Keeps the registered commands by name and runs them for the UI layer. Both invoke paths look the
 * command up, check each declared argument's key and JSON type, and then call the handler through
 * a wrapper that turns any exception into an error reply. invokeBlocking returns that reply as it
 * is. invoke runs Pool commands through QtConcurrent, awaits them, and throws Failure when the
 * reply carries an error.
 */
#include "core/command_bridge.h"

#include "core/failure.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tessaly {

namespace {

// Not guarded by a lock. It holds whatever setCurrent last stored, or null before that.
CommandBridge* g_current = nullptr;

QString typeName(ArgType type) {
    switch (type) {
    case ArgType::String:
        return QStringLiteral("a string");
    case ArgType::Bool:
        return QStringLiteral("a boolean");
    case ArgType::Number:
        return QStringLiteral("a number");
    case ArgType::Object:
        return QStringLiteral("a map");
    case ArgType::Array:
        return QStringLiteral("a sequence");
    }
    return {};
}

// Names the value that arrived. A key sent as 3 where a String is declared reads "invalid type:
// number, expected a string".
QString valueTypeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("sequence");
    case QJsonValue::Object:
        return QStringLiteral("map");
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    }
    return {};
}

// QJsonValue keeps every JSON number as Double, so Number accepts integers as well, while the text
// "3" still fails.
bool matches(ArgType type, const QJsonValue& value) {
    switch (type) {
    case ArgType::String:
        return value.isString();
    case ArgType::Bool:
        return value.isBool();
    case ArgType::Number:
        return value.isDouble();
    case ArgType::Object:
        return value.isObject();
    case ArgType::Array:
        return value.isArray();
    }
    return false;
}

// Nothing thrown by a handler leaves the bridge. A std::exception keeps its own text, and anything
// else gets a generic text naming the command.
CommandReply runHandler(const CommandSpec& spec, const QJsonObject& args) {
    try {
        return spec.handler(args);
    } catch (const std::exception& error) {
        // A handler that throws is a bug; the caller still gets a text.
        return CommandReply::fail(QString::fromUtf8(error.what()));
    } catch (...) {
        return CommandReply::fail(QStringLiteral("command %1 failed").arg(spec.name));
    }
}

} // namespace

// Registering the same name again replaces the earlier spec in place, so find never meets a
// duplicate.
void CommandBridge::registerCommand(CommandSpec spec) {
    for (auto& existing : m_commands) {
        if (existing.name == spec.name) {
            existing = std::move(spec);
            return;
        }
    }
    m_commands.append(std::move(spec));
}

bool CommandBridge::hasCommand(const QString& name) const {
    return find(name) != nullptr;
}

const CommandSpec* CommandBridge::find(const QString& name) const {
    for (const auto& spec : m_commands)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

// Keys are checked in declared order and the first problem wins. Keys the spec does not declare
// are ignored, and a key sent as null counts as present but fails the type check as null.
std::optional<QString> CommandBridge::decodeError(const CommandSpec& spec,
                                                  const QJsonObject& args) {
    for (const auto& arg : spec.args) {
        const auto prefix =
            QStringLiteral("invalid args `%1` for command `%2`: ").arg(arg.key, spec.name);
        if (!args.contains(arg.key))
            return prefix +
                   QStringLiteral("command %1 missing required key %2").arg(spec.name, arg.key);
        const QJsonValue value = args.value(arg.key);
        if (!matches(arg.type, value))
            return prefix + QStringLiteral("invalid type: %1, expected %2")
                                .arg(valueTypeName(value), typeName(arg.type));
    }
    return std::nullopt;
}

CommandReply CommandBridge::invokeBlocking(const QString& name, const QJsonObject& args) const {
    const CommandSpec* spec = find(name);
    if (!spec)
        return CommandReply::fail(QStringLiteral("command %1 not found").arg(name));
    if (auto error = decodeError(*spec, args))
        return CommandReply::fail(*error);
    return runHandler(*spec, args);
}

// Name and arguments are taken by value because the coroutine may outlive the caller's objects
// across the co_await.
QCoro::Task<QJsonValue> CommandBridge::invoke(QString name, QJsonObject args) const {
    const CommandSpec* spec = find(name);
    CommandReply reply;
    if (!spec) {
        reply = CommandReply::fail(QStringLiteral("command %1 not found").arg(name));
    } else if (auto error = decodeError(*spec, args)) {
        reply = CommandReply::fail(*error);
    } else if (spec->thread == CommandThread::Main) {
        reply = runHandler(*spec, args);
    } else {
        // g++ 12 mishandles temporaries inside co_await: keep the future named.
        QFuture<CommandReply> future = QtConcurrent::run(&runHandler, *spec, args);
        reply = co_await future;
    }
    if (reply.error)
        throw Failure(*reply.error);
    co_return reply.value;
}

CommandBridge* CommandBridge::current() {
    return g_current;
}
void CommandBridge::setCurrent(CommandBridge* bridge) {
    g_current = bridge;
}

} // namespace tessaly
