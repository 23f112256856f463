/*
 * Loads and saves three track settings as text through a PreferenceStore that may be null or
 * unavailable. Loading never fails: a value that cannot be read or fails validation is removed and
 * the default kept. Saving throws Failure instead. The target length is written as a whole number,
 * which is the only form load accepts.
 */
#include "ui/planning/track_preferences.h"

#include "core/failure.h"
#include "ui/planning/project_settings.h"
#include "ui/sources/preference_store.h"

#include <QRegularExpression>
#include <cmath>

namespace tessaly::ui {

std::optional<double> parseLeadingNumber(const QString& text) {
    // Optional white space and sign, then Infinity or a decimal with an optional exponent;
    // anything after the match is ignored. For example, "  12.5e1s" gives 125 and "abc" gives
    // none, while NaN and hex are not matched.
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?(?:Infinity|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)))"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString literal = match.captured(1);
    if (literal.endsWith(u"Infinity"))
        return literal.startsWith(u'-') ? -INFINITY : INFINITY;
    bool ok = false;
    const double value = literal.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QString> TrackPreferences::read(const QString& key) const {
    if (!m_store || !m_store->isAvailable())
        return std::nullopt;
    std::optional<QString> value;
    try {
        value = m_store->read(key);
    } catch (const std::exception&) {
        removeQuietly(key); // a value that cannot be read is dropped
        return std::nullopt;
    }
    // An empty value is treated as absent but left in the store.
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

void TrackPreferences::removeQuietly(const QString& key) const {
    try {
        if (m_store)
            m_store->remove(key);
    } catch (const std::exception&) {
    }
}

PersistedTrackSettings TrackPreferences::load() const {
    PersistedTrackSettings settings;
    if (const auto stored = read(trackDurationKey)) {
        const std::optional<double> seconds = parseLeadingNumber(*stored);
        // Only a finite whole number at or above the minimum is kept: "3600xyz" gives 3600, while
        // "90.5" or "Infinity" removes the key.
        if (seconds && std::isfinite(*seconds) && std::floor(*seconds) == *seconds &&
            *seconds >= minimumTargetTrackLengthSeconds)
            settings.targetTrackLengthSeconds = *seconds;
        else
            removeQuietly(trackDurationKey);
    }
    if (const auto stored = read(trackFileBoundariesKey)) {
        // Matched exactly and case-sensitively; anything else is removed.
        if (*stored == u"enabled" || *stored == u"disabled")
            settings.deriveTracksSeparatelyForEachFile = *stored == u"enabled";
        else
            removeQuietly(trackFileBoundariesKey);
    }
    if (const auto stored = read(trackNumberPositionKey)) {
        if (const auto position = trackNumberPositionFromText(*stored))
            settings.trackNumberPosition = *position;
        else
            removeQuietly(trackNumberPositionKey);
    }
    return settings;
}

void TrackPreferences::storeTargetTrackLength(double seconds) const {
    if (!m_store || !m_store->isAvailable())
        throw Failure(QStringLiteral("Track duration storage is unavailable."));
    const double normalized =
        normalizeTargetTrackLength(seconds).value_or(defaultTargetTrackLengthSeconds);
    // Fixed notation with no decimals writes a whole number, matching the whole-number check in
    // load.
    m_store->write(trackDurationKey, QString::number(normalized, 'f', 0));
}

void TrackPreferences::storeDeriveTracksSeparatelyForEachFile(bool separate) const {
    write(trackFileBoundariesKey, separate ? QStringLiteral("enabled") : QStringLiteral("disabled"),
          QStringLiteral("Track file-boundary storage is unavailable."),
          QStringLiteral("Track file-boundary preference is required."));
}

void TrackPreferences::storeTrackNumberPosition(TrackNumberPosition position) const {
    write(trackNumberPositionKey, trackNumberPositionText(position),
          QStringLiteral("Track number-position storage is unavailable."),
          QStringLiteral("Track number-position preference is required."));
}

void TrackPreferences::write(const QString& key, const QString& value, const QString& unavailable,
                             const QString& required) const {
    if (!m_store || !m_store->isAvailable())
        throw Failure(unavailable);
    // An empty value would read back as absent, so it is rejected instead of written.
    if (value.isEmpty())
        throw Failure(required);
    m_store->write(key, value);
}

} // namespace tessaly::ui
