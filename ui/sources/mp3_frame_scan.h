#pragma once

#include "ui/sources/analysis_step.h"
#include "ui/sources/audio_file_entry.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

class QIODevice;

namespace tessaly::ui {

// What the MPEG audio frames of an MP3 file say, read by walking the frames
// (a sequential read, far cheaper than decoding).
struct Mp3FrameScan {
    qint64 audioFrames = 0; // frames that decode to audio (a Xing/Info/VBRI frame excluded)
    int sampleRateHz = 0;
    int samplesPerFrame = 0;
    // Frame count written in a leading Xing/Info/VBRI header, when there is one.
    std::optional<qint64> headerFrameCount;
    bool xingHeader = false; // the count came from a Xing/Info header
    int layer = 0;           // of the first frame: 1, 2 or 3
    bool mono = false;       // the first audio frame's channel mode
    bool oneChannelMode = true;
    // An ID3v2 tag holds (or may hold) chapter marks: CHAP or CTOC frames,
    // or a layout not read here (an extended header, unsynchronisation).
    bool chapterMarksPossible = false;
    bool allFramesOneBitrate = true;
    int firstBitrateKbps = 0;
    double meanBitrateKbps = 0;
    // Share of the data made of frames and tags (1.0 for a clean file); a
    // low share means the "frames" were chance matches in other data.
    double coverage = 0;

    double durationSeconds() const;
    // True when FFmpeg's own duration cannot be trusted: no frame count in a
    // header (FFmpeg then estimates from the bitrate), or one that disagrees
    // with the frames present (files joined end to end, a cut-off download).
    bool headerDurationUnreliable() const;
    // True when the leading header promises more frames than the file holds.
    bool truncated() const;
    // What the leading header promises, in seconds (none without a count).
    std::optional<double> headerDurationSeconds() const;
    // "cbr" and its bitrate when every frame has one bitrate, else "vbr" with
    // the mean bitrate.
    Mp3EncodingInfo encoding() const;
};

// Walks the frames of an MP3 stream in chunks, never holding the whole file.
// ID3v2, ID3v1, APEv2 and Lyrics3 tags are skipped wherever they sit (files
// joined end to end carry them in the middle); other bytes are stepped over
// one at a time and do not count as accounted for. None when no frames are
// found or frames and tags make up less than nine tenths of the data
// (another format with a .mp3 name). `isCancelled` is asked every few
// thousand steps; a true answer ends the walk with JobCancelledError.
std::optional<Mp3FrameScan> scanMp3Stream(QIODevice& device, const CancellationTest& isCancelled);
// The same for bytes in memory and for a file; none when it cannot be read.
std::optional<Mp3FrameScan> scanMp3Frames(QByteArrayView data);
std::optional<Mp3FrameScan> scanMp3File(const QString& path,
                                        const CancellationTest& isCancelled = {});

} // namespace tessaly::ui
