#include "backend/src/audio_metadata/audio_metadata_commands.h"

#include "core/command_bridge.h"

namespace tessaly::backend::audio_metadata {

void register_commands(CommandBridge& /*bridge*/) {}

} // namespace tessaly::backend::audio_metadata
