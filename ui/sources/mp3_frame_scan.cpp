#include "ui/sources/mp3_frame_scan.h"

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
    int length = 0;
    bool mono = false;
};

const uchar* bytes(QByteArrayView data) {
    return reinterpret_cast<const uchar*>(data.data());
}

std::optional<FrameHeader> parseHeader(QByteArrayView data, qsizetype at) {
    if (at + 4 > data.size())
        return std::nullopt;
    const uchar* p = bytes(data) + at;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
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
    h.sampleRateHz = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    const int padding = (p[2] >> 1) & 1;
    h.mono = ((p[3] >> 6) & 3) == 3;
    if (h.layer == 1) {
        h.samplesPerFrame = 384;
        h.length = (12 * h.bitrateKbps * 1000 / h.sampleRateHz + padding) * 4;
    } else {
        const bool half = h.layer == 3 && h.version != 1;
        h.samplesPerFrame = half ? 576 : 1152;
        h.length = (half ? 72 : 144) * h.bitrateKbps * 1000 / h.sampleRateHz + padding;
    }
    return h;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRateHz == b.sampleRateHz;
}

quint32 bigEndian32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Size of an ID3v2 tag starting at `at`, or 0.
qsizetype id3v2Size(QByteArrayView data, qsizetype at) {
    if (at + 10 > data.size() || data.sliced(at, 3) != QByteArrayView("ID3"))
        return 0;
    const uchar* p = bytes(data) + at;
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80)
        return 0;
    const qsizetype size = (qsizetype(p[6]) << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    const bool footer = p[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// The frame count of a Xing/Info or VBRI header inside the frame at `at`.
std::optional<qint64> headerFrameCount(QByteArrayView data, qsizetype at, const FrameHeader& h) {
    const int sideInfo = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const qsizetype xing = at + 4 + sideInfo;
    if (xing + 12 <= data.size() && xing + 12 <= at + h.length) {
        const QByteArrayView tag = data.sliced(xing, 4);
        if (tag == QByteArrayView("Xing") || tag == QByteArrayView("Info")) {
            const uchar* p = bytes(data) + xing;
            if (bigEndian32(p + 4) & 1)
                return qint64(bigEndian32(p + 8));
            return -1; // a header without a frame count still marks a non-audio frame
        }
    }
    const qsizetype vbri = at + 36;
    if (vbri + 18 <= data.size() && data.sliced(vbri, 4) == QByteArrayView("VBRI"))
        return qint64(bigEndian32(bytes(data) + vbri + 14));
    return std::nullopt;
}

// True when a frame of the same stream, a tag or the end of the data follows.
bool followedByFrameOrEnd(QByteArrayView data, qsizetype next, const FrameHeader& first) {
    if (next == data.size())
        return true;
    if (next > data.size())
        return false;
    if (const auto h = parseHeader(data, next))
        return sameStream(*h, first);
    const QByteArrayView rest = data.sliced(next);
    return rest.startsWith("TAG") || rest.startsWith("ID3") || rest.startsWith("APETAGEX") ||
           rest.startsWith("LYRICS");
}

} // namespace

double Mp3FrameScan::durationSeconds() const {
    if (sampleRateHz <= 0)
        return 0;
    return double(audioFrames) * samplesPerFrame / sampleRateHz;
}

bool Mp3FrameScan::headerDurationUnreliable() const {
    return !headerFrameCount || *headerFrameCount != audioFrames;
}

Mp3EncodingInfo Mp3FrameScan::encoding() const {
    if (allFramesOneBitrate)
        return {QStringLiteral("cbr"), firstBitrateKbps};
    return {QStringLiteral("vbr"), int(std::lround(meanBitrateKbps))};
}

std::optional<Mp3FrameScan> scanMp3Frames(QByteArrayView data) {
    Mp3FrameScan scan;
    std::optional<FrameHeader> first;
    double bitrateSum = 0;
    qsizetype at = 0;
    qsizetype known = 0; // bytes of frames and tags
    while (at + 4 <= data.size()) {
        if (const qsizetype tag = id3v2Size(data, at)) {
            known += std::min(tag, data.size() - at);
            at += tag;
            continue;
        }
        const auto header = parseHeader(data, at);
        const bool accepted =
            header && (!first || sameStream(*header, *first)) &&
            followedByFrameOrEnd(data, at + header->length, first ? *first : *header);
        if (!accepted) {
            if (first && data.sliced(at).startsWith("TAG")) {
                known += data.size() - at;
                break; // ID3v1 at the end
            }
            ++at; // resynchronise
            continue;
        }
        if (!first) {
            first = header;
            scan.sampleRateHz = header->sampleRateHz;
            scan.samplesPerFrame = header->samplesPerFrame;
            if (const auto count = headerFrameCount(data, at, *header)) {
                if (*count >= 0)
                    scan.headerFrameCount = *count;
                known += header->length;
                at += header->length;
                continue;
            }
        }
        if (scan.audioFrames == 0)
            scan.firstBitrateKbps = header->bitrateKbps;
        else if (header->bitrateKbps != scan.firstBitrateKbps)
            scan.allFramesOneBitrate = false;
        bitrateSum += header->bitrateKbps;
        ++scan.audioFrames;
        known += std::min<qsizetype>(header->length, data.size() - at);
        at += header->length;
    }
    if (scan.audioFrames == 0)
        return std::nullopt;
    scan.coverage = double(known) / double(data.size());
    if (scan.coverage < 0.9)
        return std::nullopt;
    scan.meanBitrateKbps = bitrateSum / double(scan.audioFrames);
    return scan;
}

std::optional<Mp3FrameScan> scanMp3File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    if (uchar* mapped = file.map(0, file.size())) {
        const auto result =
            scanMp3Frames(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()));
        file.unmap(mapped);
        return result;
    }
    const QByteArray all = file.readAll();
    if (all.isEmpty())
        return std::nullopt;
    return scanMp3Frames(all);
}

} // namespace tessaly::ui
