/*
 * Wraps the backend's read_audio_metadata and write_audio_metadata commands as coroutines.
 * Arguments are packed into a JSON object and sent through the current CommandBridge, and the read
 * reply is converted into a descriptor.
 */
#include "ui/metadata/metadata_commands.h"

#include "core/command_bridge.h"
#include "core/failure.h"

#include <QJsonObject>

namespace tessaly::ui {
namespace {

// Throws Failure when no bridge is registered; because it runs inside each coroutine body, the
// failure reaches whoever awaits the task.
CommandBridge& bridge() {
    CommandBridge* current = CommandBridge::current();
    if (!current)
        throw Failure(QStringLiteral("The backend is not available."));
    return *current;
}

} // namespace

QCoro::Task<AudioMetadataDescriptor> readAudioMetadata(QString path) {
    QJsonObject args;
    args.insert(QStringLiteral("path"), path);
    const QString name = QStringLiteral("read_audio_metadata");
    auto task = bridge().invoke(name, args);
    const QJsonValue value = co_await task;
    // A reply that is not an object becomes an empty QJsonObject before fromJson.
    AudioMetadataDescriptor descriptor = AudioMetadataDescriptor::fromJson(value.toObject());
    co_return descriptor;
}

QCoro::Task<void> writeAudioMetadata(QString destinationPath, QString destinationFormat,
                                     AudioMetadataPlan plan) {
    QJsonObject args;
    args.insert(QStringLiteral("destinationPath"), destinationPath);
    args.insert(QStringLiteral("destinationFormat"), destinationFormat);
    args.insert(QStringLiteral("plan"), plan.toJson());
    const QString name = QStringLiteral("write_audio_metadata");
    auto task = bridge().invoke(name, args);
    // The reply value is ignored; awaiting only waits for completion and lets errors from the
    // command propagate.
    co_await task;
}

} // namespace tessaly::ui
