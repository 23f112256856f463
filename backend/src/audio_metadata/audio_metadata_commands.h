#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tessaly {
class CommandBridge;
struct CommandReply;
} // namespace tessaly

namespace tessaly::backend::audio_metadata {

// read_audio_metadata: {"path"} -> {"entries": [...], "pictures": [...]}.
CommandReply read_audio_metadata(const QString& path);
// write_audio_metadata: {"destinationPath", "destinationFormat", "plan"} -> null.
CommandReply write_audio_metadata(const QString& destinationPath, const QString& destinationFormat,
                                  const QJsonObject& plan);

// Registers read_audio_metadata and write_audio_metadata (both on the pool).
void register_commands(CommandBridge& bridge);

} // namespace tessaly::backend::audio_metadata
