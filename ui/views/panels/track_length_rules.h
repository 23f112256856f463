#pragma once

#include <QList>
#include <QString>

namespace tessaly::ui::track_length {

inline constexpr double kShortest = 10;
inline constexpr double kUnit = 60;
inline constexpr double kSmallestMaximum = 4200;
inline constexpr double kOneHour = 3600;
inline constexpr double kOneHourMarkOnlyAbove = 7200;
inline constexpr int kThrottleMs = 200;
inline constexpr int kSecondFocusMs = 30;
inline constexpr int kSliderWidth = 320;

// Whole seconds, halves rounded up, at least the shortest length.
double normalise(double seconds);
// Where a slider position lands: 10 s below 35 s, else whole minutes.
double snap(double position);
// The slider's range for a value: 70 minutes, or the value's next whole minute.
double sliderMaximumFor(double seconds);
// Arrow and page keys: whole minutes up or down, `count` times, within 10..maximum.
double step(double value, bool up, int count, double maximum);

struct Mark {
    double value;
    QString labelKey;
};
QList<Mark> marksFor(double sliderMaximum);

} // namespace tessaly::ui::track_length
