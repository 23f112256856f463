#pragma once

#include <QString>
#include <optional>

namespace tessaly::ui {

class PreferenceStore;

inline const QString kParallelJobsKey = QStringLiteral("tessaly.parallel-jobs.v1");

// How many FFmpeg runs Tessaly starts at once when nothing says otherwise:
// one per core.
int defaultParallelJobs();

// "4" -> 4: a whole number of at least 1, else none.
std::optional<int> parseParallelJobs(const QString& text);

// The stored preference on a store that may be missing (null) or unavailable;
// the default for anything absent or invalid (an invalid value is removed).
int loadParallelJobs(PreferenceStore* store);
// Throws tessaly::Failure when the store is unavailable or the write fails.
void storeParallelJobs(PreferenceStore* store, int jobs);

} // namespace tessaly::ui
