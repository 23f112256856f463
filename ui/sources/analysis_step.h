#pragma once

#include "ui/sources/audio_file_entry.h"

#include <QString>
#include <functional>

namespace tessaly::ui {

// How one step of an analysis job ended.
enum class StepOutcome { Succeeded, Failed, Cancelled };

// Replaces an entry of the audio library with the updater's result (the
// library's updateAudioFile); nothing happens once the entry is gone.
using EntryUpdater =
    std::function<void(const QString& id, std::function<AudioFileEntry(AudioFileEntry)>)>;

// True when the step's result is no longer wanted.
using CancellationTest = std::function<bool()>;

} // namespace tessaly::ui
