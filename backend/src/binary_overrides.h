#pragma once

#include "backend/src/app_state.h"

#include <QByteArrayList>
#include <QStringList>
#include <optional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::backend::binary_overrides {

// Reads "--ffmpeg-path PATH" from the process arguments (without the program
// path). Invalid UTF-8 becomes U+FFFD; every argument is trimmed.
AppCliState parse_external_binary_overrides(const QByteArrayList& arguments);
AppCliState parse_external_binary_overrides(int argc, char** argv);

// The wrapper script for an FFmpeg path: "#!/bin/sh\nexec '<path>' \"$@\"\n".
QByteArray wrapper_script_contents(const QString& ffmpegPath);

// Writes <cacheDirectory>/external-ffmpeg.cmd with mode 0755 when a path is
// given. Returns the failure text, or nothing on success.
std::optional<QString> configure_external_binary_wrappers(const QString& cacheDirectory,
                                                          const std::optional<QString>& ffmpegPath);

// Registers get_external_binary_overrides, which replies {"ffmpegPath": …}.
void register_commands(CommandBridge& bridge, AppCliState state);

} // namespace tessaly::backend::binary_overrides
