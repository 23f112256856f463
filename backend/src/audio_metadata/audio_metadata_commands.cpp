/*
 * Exposes reading and writing of audio tags as two commands on the bridge. Each registered handler
 * pulls its arguments out of the JSON object by name and hands them to a function whose body runs
 * inside guarded, so a thrown exception reaches the caller as a failed reply rather than leaving
 * the command. Reading turns the file's metadata into JSON. Writing parses the plan first and,
 * when that fails, replies with the parse error before the file is touched.
 */
#include "backend/src/audio_metadata/audio_metadata_commands.h"

#include "backend/src/audio_metadata/tag_reader.h"
#include "backend/src/audio_metadata/tag_writer.h"
#include "core/command_bridge.h"
#include "core/failure.h"

#include <QJsonObject>

namespace tessaly::backend::audio_metadata {
namespace {

// Commands never throw across the bridge: every failure becomes its text.
template <class Body> CommandReply guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this catch must come before the generic
        // one or its own message would never be used.
        return CommandReply::fail(QStringLiteral("Not enough memory to process the file."));
    } catch (const std::exception& error) {
        return CommandReply::fail(failureText(error));
    } catch (...) {
        return CommandReply::fail(QStringLiteral("Unexpected failure while processing the file."));
    }
}

} // namespace

CommandReply read_audio_metadata(const QString& path) {
    return guarded([&] { return CommandReply::ok(descriptor_to_json(read_file_metadata(path))); });
}

CommandReply write_audio_metadata(const QString& destinationPath, const QString& destinationFormat,
                                  const QJsonObject& planJson) {
    return guarded([&] {
        QString error;
        // An empty optional means the plan was rejected, and `error` then holds the reason given
        // by plan_from_json.
        const auto plan = plan_from_json(planJson, &error);
        if (!plan)
            return CommandReply::fail(error);
        write_file_metadata(destinationPath, destinationFormat, *plan);
        return CommandReply::ok();
    });
}

void register_commands(CommandBridge& bridge) {
    // Each handler reads its arguments by the names declared in its ArgSpec list; a key absent
    // from `args` gives an empty string or object.
    bridge.registerCommand(CommandSpec{QStringLiteral("read_audio_metadata"),
                                       {ArgSpec{QStringLiteral("path"), ArgType::String}},
                                       CommandThread::Pool,
                                       [](const QJsonObject& args) {
                                           return read_audio_metadata(
                                               args.value(u"path").toString());
                                       }});
    bridge.registerCommand(
        CommandSpec{QStringLiteral("write_audio_metadata"),
                    {ArgSpec{QStringLiteral("destinationPath"), ArgType::String},
                     ArgSpec{QStringLiteral("destinationFormat"), ArgType::String},
                     ArgSpec{QStringLiteral("plan"), ArgType::Object}},
                    CommandThread::Pool,
                    [](const QJsonObject& args) {
                        return write_audio_metadata(args.value(u"destinationPath").toString(),
                                                    args.value(u"destinationFormat").toString(),
                                                    args.value(u"plan").toObject());
                    }});
}

} // namespace tessaly::backend::audio_metadata
