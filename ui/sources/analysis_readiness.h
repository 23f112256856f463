#pragma once

#include "ui/sources/audio_file_entry.h"
#include "ui/sources/silence_output.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tessaly::ui {

inline const QString kDurationFailure = QStringLiteral("duration");
inline const QString kSilenceFailure = QStringLiteral("silence");

enum class AttemptStatus { Succeeded, Failed, Cancelled };

// The last finished silence analysis of one file.
struct SilenceAttempt {
    DetectionConfig detectionConfig;
    AttemptStatus status = AttemptStatus::Succeeded;
    bool operator==(const SilenceAttempt&) const = default;
};

// Whether the analysis that planning and export need is complete.
struct AnalysisReadiness {
    bool pending = false;
    bool failed = false;
    bool succeeded = true;
    bool operator==(const AnalysisReadiness&) const = default;
};

// "analysis_running", "analysis_failed", none when ready, else "analysis_incomplete".
std::optional<QString> analysisReadinessReason(const AnalysisReadiness& readiness);

// Readiness over all files under `config`: a file counts as pending while a
// job runs for it or a result is missing, as failed while it carries a
// "duration" or "silence" failure (even with a new attempt pending).
AnalysisReadiness computeAnalysisReadiness(const QList<AudioFileEntry>& files,
                                           const QSet<QString>& pendingDuration,
                                           const QSet<QString>& pendingSilence,
                                           const QHash<QString, SilenceAttempt>& attempts,
                                           const DetectionConfig& config);
// The same with the pending pause jobs by file id, as the pipeline keeps
// them: the window asks for readiness several times per change, and copying
// the ids into a set each time made that cost grow with the book.
AnalysisReadiness computeAnalysisReadiness(const QList<AudioFileEntry>& files,
                                           const QSet<QString>& pendingDuration,
                                           const QHash<QString, DetectionConfig>& pendingSilence,
                                           const QHash<QString, SilenceAttempt>& attempts,
                                           const DetectionConfig& config);

} // namespace tessaly::ui
