/*
 * Sorts dropped paths by audio format, then passes the supported ones, with the analysis starter,
 * to the library's import. Nothing at all happens while an export runs.
 */
#include "ui/sources/dropped_audio_import.h"

#include "core/log.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/audio_formats.h"

namespace tessaly::ui {

QCoro::Task<void> importDroppedAudio(AudioLibrary& library, QStringList paths,
                                     AnalysisStarter startAnalysis, bool exportRunning) {
    if (exportRunning)
        co_return;
    const SplitAudioPaths split = splitAudioPaths(paths);
    if (!split.unsupported.isEmpty()) {
        // The warning gives only the number of unsupported files, not their names.
        const QVariantMap values{{QStringLiteral("count"), int(split.unsupported.size())}};
        logging::warn(translate(QStringLiteral("app.unsupportedDropWarning"), values));
    }
    if (split.supported.isEmpty())
        co_return;
    auto importing = library.handleAddAudioPaths(split.supported, std::move(startAnalysis));
    co_await importing;
}

} // namespace tessaly::ui
