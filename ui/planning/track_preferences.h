#pragma once

#include "ui/planning/track_planner.h"

#include <QString>
#include <optional>

namespace tessaly::ui {

class PreferenceStore;

inline const QString trackDurationKey = QStringLiteral("tessaly.track-duration.v1");
inline const QString trackFileBoundariesKey = QStringLiteral("tessaly.track-file-boundaries.v1");
inline const QString trackNumberPositionKey = QStringLiteral("tessaly.track-number-position.v1");

// The three settings that survive a restart.
struct PersistedTrackSettings {
    double targetTrackLengthSeconds = 600;
    bool deriveTracksSeparatelyForEachFile = true;
    TrackNumberPosition trackNumberPosition = TrackNumberPosition::Before;
    bool operator==(const PersistedTrackSettings&) const = default;
};

// Reads a stored track duration like a decimal number parser that stops at the
// first character that cannot continue the number ("3600xyz" -> 3600); none
// when no number starts the text (after leading white space).
std::optional<double> parseLeadingNumber(const QString& text);

// Reads and writes the three keys on a store that may be missing (null) or
// unavailable. Invalid stored values are removed silently.
class TrackPreferences {
public:
    explicit TrackPreferences(PreferenceStore* store) : m_store(store) {}

    // Defaults for whatever is missing, empty, unreadable or invalid.
    PersistedTrackSettings load() const;

    // Each throws tessaly::Failure with the key's texts when the store is
    // unavailable or the write fails.
    void storeTargetTrackLength(double seconds) const;
    void storeDeriveTracksSeparatelyForEachFile(bool separate) const;
    void storeTrackNumberPosition(TrackNumberPosition position) const;

private:
    std::optional<QString> read(const QString& key) const;
    void removeQuietly(const QString& key) const;
    void write(const QString& key, const QString& value, const QString& unavailable,
               const QString& required) const;

    PreferenceStore* m_store;
};

} // namespace tessaly::ui
