/*
 * Walks an MP3 byte stream frame by frame, counting audio frames and measuring how much of the
 * file frames and tags explain. FrameWalker reads through Mp3StreamReader and steps over ID3v2,
 * APEv2, Lyrics3 and ID3v1 tags. It accepts a frame header only when the header matches the first
 * frame's stream and is followed by another frame, a tag or the end; otherwise it slides forward
 * one byte to resynchronise. A Xing/Info or VBRI header in the first frame supplies the claimed
 * frame count and is not counted as audio. Mp3FrameScan then derives the counted duration, the
 * claimed duration and the bitrate mode from the walk.
 */
#include "ui/sources/mp3_frame_scan.h"

#include "ui/engine/cancellation.h"
#include "ui/sources/mp3_stream_reader.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cmath>

namespace tessaly::ui {

namespace {

struct FrameHeader {
    int version = 0; // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int bitrateKbps = 0;
    int sampleRateHz = 0;
    int samplesPerFrame = 0;
    // Whole frame length in bytes, header included, computed from bitrate, sample rate and
    // padding.
    int length = 0;
    bool mono = false;
};

const uchar* bytes(QByteArrayView data) {
    return reinterpret_cast<const uchar*>(data.data());
}

std::optional<FrameHeader> parseHeader(QByteArrayView data) {
    if (data.size() < 4)
        return std::nullopt;
    const uchar* p = bytes(data);
    // Frame sync: all eleven leading bits must be set.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
    // Reserved version, reserved layer, free-format and invalid bitrate indices, and the reserved
    // sample-rate index are refused, so every table lookup below stays in range.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;

    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3] = {44100, 48000, 32000};

    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.bitrateKbps = kBitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex];
    // MPEG-2 halves the base rates and MPEG-2.5 quarters them, so rate index 0 gives 44100, 22050
    // or 11025 Hz.
    h.sampleRateHz = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    const int padding = (p[2] >> 1) & 1;
    h.mono = ((p[3] >> 6) & 3) == 3;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.length = (12 * h.bitrateKbps * 1000 / h.sampleRateHz + padding) * 4;
    } else {
        const bool half = h.layer == 3 && h.version != 1;
        h.samplesPerFrame = half ? 576 : 1152;
        // MPEG-1 Layer III at 128 kbps and 44100 Hz: 144 * 128000 / 44100 is 417 by integer
        // division, or 418 with padding.
        h.length = (half ? 72 : 144) * h.bitrateKbps * 1000 / h.sampleRateHz + padding;
    }
    return h;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    // Bitrate and channel mode may change from frame to frame, so only version, layer and sample
    // rate tie frames to one stream.
    return a.version == b.version && a.layer == b.layer && a.sampleRateHz == b.sampleRateHz;
}

quint32 bigEndian32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// A 28-bit "synchsafe" integer of ID3v2: seven bits in each of four bytes.
qint64 synchsafe32(const uchar* p) {
    // For example, bytes 00 00 02 01 give (2 << 7) | 1 = 257.
    return (qint64(p[0] & 0x7F) << 21) | ((p[1] & 0x7F) << 14) | ((p[2] & 0x7F) << 7) |
           (p[3] & 0x7F);
}

quint32 littleEndian32(const uchar* p) {
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | quint32(p[0]);
}

// Where a Xing/Info header sits in a frame: after its side information.
qsizetype xingOffset(const FrameHeader& h) {
    // Side information takes 32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono or MPEG-2/2.5 stereo,
    // and 9 for MPEG-2/2.5 mono; MPEG-1 stereo thus puts the tag at byte 36.
    const int sideInfo = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    return 4 + sideInfo;
}

bool hasXingHeader(QByteArrayView frame, const FrameHeader& h) {
    const qsizetype xing = xingOffset(h);
    // The tag, the flags word and the frame-count word need 12 bytes.
    if (xing + 12 > frame.size())
        return false;
    const QByteArrayView tag = frame.sliced(xing, 4);
    return tag == QByteArrayView("Xing") || tag == QByteArrayView("Info");
}

// The frame count of a Xing/Info or VBRI header inside `frame`.
std::optional<qint64> headerFrameCount(QByteArrayView frame, const FrameHeader& h) {
    const qsizetype xing = xingOffset(h);
    if (xing + 12 <= frame.size()) {
        if (hasXingHeader(frame, h)) {
            const uchar* p = bytes(frame) + xing;
            // Flag bit 0 says whether the frame-count field is present.
            if (bigEndian32(p + 4) & 1)
                return qint64(bigEndian32(p + 8));
            return -1; // a header without a frame count still marks a non-audio frame
        }
    }
    // A VBRI header sits at the fixed byte 36, with its frame count 14 bytes into it.
    if (36 + 18 <= frame.size() && frame.sliced(36, 4) == QByteArrayView("VBRI"))
        return qint64(bigEndian32(bytes(frame) + 36 + 14));
    return std::nullopt;
}

class FrameWalker {
public:
    FrameWalker(QIODevice& device, const CancellationTest& isCancelled)
        : m_reader(device), m_isCancelled(isCancelled) {}

    std::optional<Mp3FrameScan> walk();

private:
    bool atEnd(qint64 pos) { return m_reader.peek(pos, 1).isEmpty(); }
    bool followedByFrameOrEnd(qint64 next, const FrameHeader& stream);
    qint64 tagLengthAt(qint64 at);
    qint64 id3v2Length(QByteArrayView head) const;
    qint64 apeLength(qint64 at);
    qint64 lyricsLength(qint64 at);
    bool mayHoldChapters(qint64 at, qint64 length);
    void account(qint64 at, qint64 length);

    Mp3StreamReader m_reader;
    const CancellationTest& m_isCancelled;
    std::optional<FrameHeader> m_first;
    qint64 m_known = 0;       // bytes of frames and tags
    qint64 m_accountedTo = 0; // end of the last frame or tag counted
};

void FrameWalker::account(qint64 at, qint64 length) {
    // The span is clipped to the file's end and to what was already counted, so overlaps count
    // once. A span at 100 of length 50, after counting up to 120, adds 30 bytes and moves the mark
    // to 150.
    const qint64 end = std::min(at + length, m_reader.size());
    m_known += std::max<qint64>(0, end - std::max(at, m_accountedTo));
    m_accountedTo = std::max(m_accountedTo, end);
}

bool FrameWalker::followedByFrameOrEnd(qint64 next, const FrameHeader& stream) {
    const QByteArrayView head = m_reader.peek(next, 11);
    if (head.isEmpty())
        return true;
    if (const auto h = parseHeader(head))
        return sameStream(*h, stream);
    // Bytes that are neither a frame of this stream nor a known tag mean the candidate is taken as
    // false sync.
    return head.startsWith("TAG") || head.startsWith("ID3") || head.startsWith("APETAGEX") ||
           head.startsWith("LYRICSBEGIN");
}

qint64 FrameWalker::id3v2Length(QByteArrayView head) const {
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const uchar* p = bytes(head);
    // A version byte of 0xFF, or a size byte with its top bit set, cannot be ID3v2, so no tag is
    // reported.
    if (p[3] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return 0;
    const qint64 size = synchsafe32(p + 6);
    const bool footer = p[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// An APEv2 tag met from its header gives its whole length; met from its
// footer (a tag written without header), the items before it were stepped
// over and are counted now.
qint64 FrameWalker::apeLength(qint64 at) {
    const QByteArrayView head = m_reader.peek(at, 32);
    if (head.size() < 32 || !head.startsWith("APETAGEX"))
        return 0;
    const qint64 size = littleEndian32(bytes(head) + 12); // items and footer
    const quint32 flags = littleEndian32(bytes(head) + 20);
    // A size below one footer or above 1 GiB is refused as no tag.
    if (size < 32 || size > (qint64(1) << 30))
        return 0;
    // Flag bit 29 marks a header. The size covers items and footer, so the header adds its own 32
    // bytes to it.
    if (flags & (1u << 29))
        return 32 + size;
    // Met from a footer of size 100 at byte 1000, the items from 932 to 1000 are counted now, and
    // only the 32-byte footer is stepped over.
    account(std::max<qint64>(0, at + 32 - size), size - 32);
    return 32;
}

// Lyrics3 v2 ends in a six-digit length and "LYRICS200"; v1 in "LYRICSEND"
// within 5,100 bytes.
qint64 FrameWalker::lyricsLength(qint64 at) {
    constexpr qsizetype kMaxV2 = 999999 + 15;
    const QByteArrayView block = m_reader.peek(at, kMaxV2);
    if (!block.startsWith("LYRICSBEGIN"))
        return 0;
    // The six digits before a LYRICS200 must equal the number of bytes before them. Digits
    // "001000" followed by LYRICS200 at offset 1006 give 1000 = 1006 - 6, so the tag is 1015 bytes
    // long.
    for (qsizetype end = block.indexOf("LYRICS200"); end >= 6;
         end = block.indexOf("LYRICS200", end + 1)) {
        bool ok = false;
        const qint64 length =
            QByteArray::fromRawData(block.data() + end - 6, 6).toLongLong(&ok, 10);
        if (ok && length == end - 6)
            return end + 9;
    }
    // Lyrics3 v1 is searched for only in the first 5,120 bytes, and its tag ends right after
    // LYRICSEND.
    const qsizetype v1End = block.first(std::min<qsizetype>(block.size(), 5100 + 20))
                                .indexOf(QByteArrayView("LYRICSEND"));
    return v1End > 0 ? v1End + 9 : 0;
}

// FFmpeg lists the CHAP frames of an ID3v2 tag as chapters. The frame
// headers are walked (the bodies, a cover among them, are never read); a
// tag laid out otherwise than plainly counts as one that may hold them.
bool FrameWalker::mayHoldChapters(qint64 at, qint64 length) {
    const QByteArrayView head = m_reader.peek(at, 10);
    // A tag header that cannot be read whole is treated as one that may hold chapters.
    if (head.size() < 10)
        return true;
    const int major = bytes(head)[3];
    const int flags = bytes(head)[5];
    if (major == 2)
        return false; // ID3v2.2 knows no chapters
    // Unsynchronisation or an extended header (flag bits 0x80 and 0x40) would need decoding, so
    // such tags, and unknown versions, count as possible.
    if ((major != 3 && major != 4) || (flags & 0xC0))
        return true;
    for (qint64 frame = at + 10; frame + 10 <= at + length;) {
        const QByteArrayView header = m_reader.peek(frame, 10);
        if (header.size() < 10)
            return true;
        // A zero byte where a frame ID should start begins the padding, so no frames follow.
        if (header[0] == 0)
            return false; // padding
        const QByteArrayView id = header.first(4);
        if (id == QByteArrayView("CHAP") || id == QByteArrayView("CTOC"))
            return true;
        const uchar* p = bytes(header) + 4;
        // ID3v2.4 frame sizes are synchsafe; v2.3 sizes are plain big-endian.
        const qint64 size = major == 4 ? synchsafe32(p) : qint64(bigEndian32(p));
        // A size of zero or below leaves the layout unclear, so the tag counts as possible.
        if (size <= 0)
            return true;
        frame += 10 + size;
    }
    return false;
}

// Length of a tag starting at `at`, or 0. An ID3v1 tag (with an optional
// enhanced "TAG+" block before it) counts only when a frame, another tag or
// the end follows it.
qint64 FrameWalker::tagLengthAt(qint64 at) {
    const QByteArrayView head = m_reader.peek(at, 11);
    if (const qint64 id3 = id3v2Length(head))
        return id3;
    if (head.startsWith("APETAGEX"))
        return apeLength(at);
    if (head.startsWith("LYRICSBEGIN"))
        return lyricsLength(at);
    // ID3v1 is looked for only once a first frame exists, since the follow-up check needs that
    // frame's stream.
    if (head.startsWith("TAG") && m_first) {
        // The tag is 128 bytes, plus 227 when an enhanced block comes first.
        const qint64 length = head.startsWith("TAG+") ? 227 + 128 : 128;
        if (m_reader.peek(at, length).size() == length &&
            followedByFrameOrEnd(at + length, *m_first))
            return length;
    }
    return 0;
}

std::optional<Mp3FrameScan> FrameWalker::walk() {
    constexpr int kStepsBetweenChecks = 4096;
    Mp3FrameScan scan;
    double bitrateSum = 0;
    qint64 at = 0;
    int steps = 0;
    while (true) {
        // Cancellation and the not-an-MP3 test run only every 4,096 steps, which keeps the
        // byte-by-byte loop cheap.
        if (++steps == kStepsBetweenChecks) {
            steps = 0;
            if (m_isCancelled && m_isCancelled())
                throw JobCancelledError(QString());
            // More than a tenth unaccounted for already: not an MP3.
            if (at - m_known > m_reader.size() / 10 && at > 65536)
                return std::nullopt;
        }
        const QByteArrayView head = m_reader.peek(at, 4);
        if (head.size() < 4)
            break;
        if (const qint64 tag = tagLengthAt(at)) {
            // Only one ID3v2 tag that may hold chapters is needed; once one is found, later tags
            // are not inspected.
            if (head.startsWith("ID3") && !scan.chapterMarksPossible)
                scan.chapterMarksPossible = mayHoldChapters(at, tag);
            account(at, tag);
            at += tag;
            continue;
        }
        const auto header = parseHeader(head);
        // Before any frame is accepted, the candidate's own header is the reference for what must
        // follow it.
        const bool accepted =
            header && (!m_first || sameStream(*header, *m_first)) &&
            m_reader.peek(at, header->length).size() == header->length &&
            followedByFrameOrEnd(at + header->length, m_first ? *m_first : *header);
        if (!accepted) {
            ++at; // resynchronise
            continue;
        }
        if (!m_first) {
            m_first = header;
            scan.sampleRateHz = header->sampleRateHz;
            scan.samplesPerFrame = header->samplesPerFrame;
            scan.layer = header->layer;
            const QByteArrayView frame = m_reader.peek(at, header->length);
            // A count of -1 marks an info header without a count. Either way the frame is
            // accounted for but never counted as audio.
            if (const auto count = headerFrameCount(frame, *header)) {
                if (*count >= 0)
                    scan.headerFrameCount = *count;
                scan.xingHeader = hasXingHeader(frame, *header);
                account(at, header->length);
                at += header->length;
                continue;
            }
        }
        // The first audio frame sets the reference bitrate and channel mode; later frames clear
        // the uniform flags when they differ.
        if (scan.audioFrames == 0) {
            scan.firstBitrateKbps = header->bitrateKbps;
            scan.mono = header->mono;
        } else {
            if (header->bitrateKbps != scan.firstBitrateKbps)
                scan.allFramesOneBitrate = false;
            if (header->mono != scan.mono)
                scan.oneChannelMode = false;
        }
        bitrateSum += header->bitrateKbps;
        ++scan.audioFrames;
        account(at, header->length);
        at += header->length;
    }
    if (scan.audioFrames == 0 || m_reader.size() <= 0)
        return std::nullopt;
    scan.coverage = double(m_known) / double(m_reader.size());
    // When frames and tags explain less than 90 percent of the bytes, the data is not treated as
    // MP3.
    if (scan.coverage < 0.9)
        return std::nullopt;
    scan.meanBitrateKbps = bitrateSum / double(scan.audioFrames);
    return scan;
}

} // namespace

double Mp3FrameScan::durationSeconds() const {
    if (sampleRateHz <= 0)
        return 0;
    // For example, 1000 frames of 1152 samples at 44100 Hz last about 26.12 s.
    return double(audioFrames) * samplesPerFrame / sampleRateHz;
}

bool Mp3FrameScan::headerDurationUnreliable() const {
    // No header count, or one that differs from the frames found, makes the header's duration
    // untrustworthy.
    return !headerFrameCount || *headerFrameCount != audioFrames;
}

bool Mp3FrameScan::truncated() const {
    // Only a header that claims more frames than were found counts as cut off, for example 10,000
    // claimed and 8,000 found.
    return headerFrameCount && *headerFrameCount > audioFrames;
}

std::optional<double> Mp3FrameScan::headerDurationSeconds() const {
    if (!headerFrameCount || sampleRateHz <= 0)
        return std::nullopt;
    return double(*headerFrameCount) * samplesPerFrame / sampleRateHz;
}

Mp3EncodingInfo Mp3FrameScan::encoding() const {
    if (allFramesOneBitrate)
        return {QStringLiteral("cbr"), firstBitrateKbps};
    // VBR reports the rounded mean, so 127.6 kbps becomes 128.
    return {QStringLiteral("vbr"), int(std::lround(meanBitrateKbps))};
}

std::optional<Mp3FrameScan> scanMp3Stream(QIODevice& device, const CancellationTest& isCancelled) {
    return FrameWalker(device, isCancelled).walk();
}

std::optional<Mp3FrameScan> scanMp3Frames(QByteArrayView data) {
    // fromRawData wraps the caller's bytes without copying them, so data must stay valid for the
    // whole scan.
    QByteArray copy = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty cancellation test is never called, because the walk checks that it is set before
    // calling it.
    return scanMp3Stream(buffer, {});
}

std::optional<Mp3FrameScan> scanMp3File(const QString& path, const CancellationTest& isCancelled) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    return scanMp3Stream(file, isCancelled);
}

} // namespace tessaly::ui
