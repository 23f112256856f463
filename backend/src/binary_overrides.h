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

// Creates the wrapper file at `wrapperPath` exclusively (never through a
// symbolic link, never over an existing entry) with mode 0755. Returns the
// failure text, or nothing on success.
std::optional<QString> create_wrapper_file(const QString& wrapperPath, const QString& ffmpegPath);

// When a path is given, writes this process's own wrapper
// <cacheDirectory>/external-ffmpeg-<pid>-<random>.cmd and records it as
// app_paths::externalFfmpegWrapperPath(); wrappers left by processes that no
// longer run are removed. Returns the failure text, or nothing on success.
std::optional<QString> configure_external_binary_wrappers(const QString& cacheDirectory,
                                                          const std::optional<QString>& ffmpegPath);
// Removes this process's wrapper (at exit).
void remove_external_binary_wrappers();

// Whether the configured override can serve as FFmpeg: the program exists,
// is no folder, may be executed, and its wrapper answers "-version" as FFmpeg
// does. The reason when not.
std::optional<QString> check_external_ffmpeg(const QString& ffmpegPath);
// The check's finding, reported by get_external_binary_overrides as
// "ffmpegProblem".
void set_external_ffmpeg_problem(const std::optional<QString>& reason);
std::optional<QString> external_ffmpeg_problem();

// Registers get_external_binary_overrides, which replies {"ffmpegPath": …},
// plus "ffmpegProblem" when the override was found unusable.
void register_commands(CommandBridge& bridge, AppCliState state);

} // namespace tessaly::backend::binary_overrides
