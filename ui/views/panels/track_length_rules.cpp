/*
 * Pure arithmetic behind the track-length control: rounding to whole seconds with a 10-second
 * floor, snapping drag positions to minutes, sizing the slider's range, minute stepping for keys
 * and choosing mark labels.
 */
#include "ui/views/panels/track_length_rules.h"

#include <algorithm>
#include <cmath>

namespace tessaly::ui::track_length {

double normalise(double seconds) {
    if (!std::isfinite(seconds))
        return kShortest;
    // 600.4 gives 600, 600.5 gives 601, 3 gives 10; NaN or infinity gives 10.
    return std::max(std::floor(seconds + 0.5), kShortest);
}

double snap(double position) {
    // 35 is halfway between 10 and 60: below it gives 10, 35 rounds to 60.
    if (position < (kShortest + kUnit) / 2)
        return kShortest;
    return std::max(kUnit, std::floor(position / kUnit + 0.5) * kUnit);
}

double sliderMaximumFor(double seconds) {
    return std::max(kSmallestMaximum, std::ceil(normalise(seconds) / kUnit) * kUnit);
}

double step(double value, bool up, int count, double maximum) {
    for (int i = 0; i < count; ++i) {
        value =
            up ? (std::floor(value / kUnit) + 1) * kUnit : (std::ceil(value / kUnit) - 1) * kUnit;
        // The inner max keeps the range valid when the maximum is below 10.
        value = std::clamp(value, kShortest, std::max(kShortest, maximum));
    }
    return value;
}

QList<Mark> marksFor(double sliderMaximum) {
    const Mark hour{kOneHour, QStringLiteral("trackDuration.oneHour")};
    // Above two hours, only the one-hour mark is shown.
    if (sliderMaximum > kOneHourMarkOnlyAbove)
        return {hour};
    return {{600, QStringLiteral("trackDuration.tenMinutes")},
            {1800, QStringLiteral("trackDuration.thirtyMinutes")},
            hour};
}

} // namespace tessaly::ui::track_length
