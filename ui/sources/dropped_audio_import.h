#pragma once

#include "ui/sources/audio_library.h"

#include <QCoroTask>
#include <QStringList>

namespace tessaly::ui {

// The window's drop handler: ignored while an export runs; warns about
// unsupported files (a warning, so it is also shown as a notification) and
// imports the supported ones.
QCoro::Task<void> importDroppedAudio(AudioLibrary& library, QStringList paths,
                                     AnalysisStarter startAnalysis, bool exportRunning);

} // namespace tessaly::ui
