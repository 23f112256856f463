#pragma once

#include "ui/sources/mp3_frame_scan.h"
#include "ui/sources/stream_info.h"

#include <optional>

namespace tessaly::ui {

// What FFmpeg's probe says of an MP3, told by the frame walk alone. Most
// books are MP3s, and starting FFmpeg just to read their headers costs about
// a fifth of the analysis run of a six-minute file.
struct Mp3ProbeFacts {
    double durationSeconds = 0; // as the probe prints it: to the hundredth
    StreamInfo stream;
};

// The facts, for a plain file only, where they are sure to be the probe's:
// MPEG Layer III whose Xing/Info header counts exactly the frames present,
// one channel mode throughout, no byte outside frames and tags, and no tag
// that may hold chapter marks. None otherwise: the probe then runs.
std::optional<Mp3ProbeFacts> mp3ProbeFacts(const Mp3FrameScan& scan);

// A duration of `samples` at `rateHz` as FFmpeg's "Duration:" line prints
// it, rounded to the hundredth from whole microseconds.
double ffmpegPrintedDuration(qint64 samples, int rateHz);

} // namespace tessaly::ui
