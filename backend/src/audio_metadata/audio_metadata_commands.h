#pragma once

namespace tessaly {
class CommandBridge;
}

namespace tessaly::backend::audio_metadata {

// Registers read_audio_metadata and write_audio_metadata.
void register_commands(CommandBridge& bridge);

} // namespace tessaly::backend::audio_metadata
