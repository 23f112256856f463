/*
 * Measures a raw AAC file's duration by walking its ADTS frame headers after any ID3v2 tag,
 * summing declared sample blocks and dividing by the first frame's sample rate. A background
 * variant runs the walk on the MP3 scan pool, tied to a cancellation signal.
 */
#include "ui/sources/adts_duration.h"

#include "ui/engine/cancellation.h"
#include "ui/sources/mp3_scan_task.h"
#include "ui/sources/mp3_stream_reader.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace tessaly::ui {

namespace {

constexpr int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
constexpr qsizetype kHeaderBytes = 7;
constexpr int kSamplesPerBlock = 1024;

// Size of an ID3v2 tag at the start of the data, or 0.
qint64 id3v2Size(QByteArrayView head) {
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto byte = [&head](int i) { return qint64(quint8(head[i])); };
    // Four size bytes of seven bits each, plus the 10-byte header and a 10-byte footer when flag
    // 0x10 is set: size bytes 00 00 02 01 give 257, so 267 bytes are skipped.
    const qint64 size = ((byte(6) & 0x7f) << 21) | ((byte(7) & 0x7f) << 14) |
                        ((byte(8) & 0x7f) << 7) | (byte(9) & 0x7f);
    return 10 + size + ((byte(5) & 0x10) ? 10 : 0);
}

} // namespace

std::optional<double> countAdtsDuration(const QString& path, const std::function<bool()>& stop) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Mp3StreamReader reader(file);
    qint64 pos = id3v2Size(reader.peek(0, 10));
    qint64 samples = 0;
    int sampleRate = 0;
    for (qint64 frames = 0;; ++frames) {
        // Cancellation is checked only every 4096 frames, frame 0 included, keeping the check off
        // the hot loop.
        if (frames % 4096 == 0 && stop && stop())
            return std::nullopt;
        const QByteArrayView header = reader.peek(pos, kHeaderBytes);
        if (header.size() < kHeaderBytes)
            break;
        const auto byte = [&header](int i) { return quint8(header[i]); };
        if (byte(0) != 0xFF || (byte(1) & 0xF6) != 0xF0)
            break; // the frames end here (a trailing tag, or damage)
        const int rateIndex = (byte(2) >> 2) & 0x0F;
        // The 13-bit frame length spans bytes 3 to 5 and includes the header, so a length below 7
        // ends the walk instead of never advancing.
        const qint64 length =
            (qint64(byte(3) & 0x03) << 11) | (qint64(byte(4)) << 3) | (byte(5) >> 5);
        if (rateIndex >= int(std::size(kSampleRates)) || length < kHeaderBytes)
            break;
        if (sampleRate == 0)
            sampleRate = kSampleRates[rateIndex];
        else if (sampleRate != kSampleRates[rateIndex])
            break;
        if (pos + length > reader.size())
            break; // a frame cut off at the end holds no whole block
        // Each frame holds one to four blocks of 1024 samples: 1000 one-block frames at 44100 Hz
        // give 1,024,000 samples, about 23.2 s.
        samples += qint64((byte(6) & 0x03) + 1) * kSamplesPerBlock;
        pos += length;
    }
    if (samples == 0 || sampleRate == 0)
        return std::nullopt;
    return double(samples) / sampleRate;
}

QCoro::Task<std::optional<double>>
countAdtsDurationInBackground(QString path, std::shared_ptr<CancellationSignal> signal) {
    // The flag starts set if the signal already fired; the listener sets it later, and the worker
    // reads it atomically.
    const auto stop = std::make_shared<std::atomic_bool>(signal && signal->isSet());
    const int listener = signal ? signal->addListener([stop] { stop->store(true); }) : 0;
    QFuture<std::optional<double>> counting =
        QtConcurrent::run(&mp3ScanPool(), [path, stop]() -> std::optional<double> {
            try {
                return countAdtsDuration(path, [&stop] { return stop->load(); });
            } catch (...) {
                return std::nullopt;
            }
        });
    const std::optional<double> seconds = co_await counting;
    if (signal)
        signal->removeListener(listener);
    co_return seconds;
}

} // namespace tessaly::ui
