#include "ui/sources/mp3_probe_facts.h"

namespace tessaly::ui {

double ffmpegPrintedDuration(qint64 samples, int rateHz) {
    if (rateHz <= 0 || samples < 0)
        return 0;
    // Microseconds rounded to the nearest, as FFmpeg rescales; then the
    // hundredths, rounded half up by adding half of one first.
    const qint64 micros = (samples * 1'000'000 + rateHz / 2) / rateHz;
    const qint64 hundredths = (micros + 5'000) / 10'000;
    return double(hundredths) / 100;
}

std::optional<Mp3ProbeFacts> mp3ProbeFacts(const Mp3FrameScan& scan) {
    const bool plain = scan.layer == 3 && scan.xingHeader && !scan.headerDurationUnreliable() &&
                       scan.oneChannelMode && !scan.chapterMarksPossible && scan.coverage >= 1.0 &&
                       scan.sampleRateHz > 0;
    if (!plain)
        return std::nullopt;
    Mp3ProbeFacts facts;
    facts.durationSeconds =
        ffmpegPrintedDuration(scan.audioFrames * scan.samplesPerFrame, scan.sampleRateHz);
    // FFmpeg decodes MP3 with its floating-point decoder and names every
    // two-channel mode (joint, dual) "stereo".
    facts.stream.codecName = QStringLiteral("mp3");
    facts.stream.sampleRateHz = scan.sampleRateHz;
    facts.stream.channelLayoutLabel = scan.mono ? QStringLiteral("mono") : QStringLiteral("stereo");
    facts.stream.sampleFormat = QStringLiteral("fltp");
    facts.stream.bitrateKbps = scan.meanBitrateKbps;
    return facts;
}

} // namespace tessaly::ui
