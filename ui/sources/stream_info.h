#pragma once

#include <QString>
#include <optional>

namespace tessaly::ui {

// What FFmpeg says about the first audio stream of a file.
struct StreamInfo {
    QString codecName; // first word of the codec description, lower case
    std::optional<int> sampleRateHz;
    std::optional<double> bitrateKbps;
    std::optional<QString> channelLayoutLabel;
    std::optional<QString> sampleFormat;
    std::optional<int> bitDepth;
    bool operator==(const StreamInfo&) const = default;
};

// Parsers of the probe's combined output ("-hide_banner -i <path>", no output).
// Both throw tessaly::Failure with the texts users see.

// Seconds from the first "Duration: HH:MM:SS(.frac)" line.
double parseProbeDuration(const QString& text);

// The description of the first "Stream #... Audio:" line.
StreamInfo parseProbeStream(const QString& text);

} // namespace tessaly::ui
