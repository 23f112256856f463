/*
 * Chooses FFmpeg audio output arguments for each export format and preset. encoderArguments covers
 * every case that needs no probe. resolveEncoderArguments adds the one probing case, "keep_source"
 * of WAV or AIFF: it probes each distinct input at once, then either keeps a sample format all
 * inputs share or takes the most precise PCM class among them. MP3 "keep_source" instead relies on
 * the Mp3EncodingInfo recorded at import. A failed probe never stops an export; it counts as
 * 16-bit and rules out keeping a shared codec.
 */
#include "ui/export/formats/encoder_arguments.h"

#include "ui/export/formats/export_formats.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace tessaly::ui {
namespace {

QStringList lame(std::initializer_list<const char*> rest) {
    QStringList args{"-c:a", "libmp3lame"};
    for (const char* arg : rest)
        args.append(QString::fromLatin1(arg));
    return args;
}

QStringList mp3Arguments(const QString& preset) {
    if (preset == u"vbr_small")
        return lame({"-q:a", "6"});
    if (preset == u"vbr_high")
        return lame({"-q:a", "1"});
    if (preset == u"cbr_64")
        return lame({"-b:a", "64k", "-write_xing", "0"});
    if (preset == u"cbr_128")
        return lame({"-b:a", "128k", "-write_xing", "0"});
    if (preset == u"cbr_192")
        return lame({"-b:a", "192k", "-write_xing", "0"});
    return lame({"-q:a", "3"}); // vbr_standard and any preset not listed
}

PcmClass pcmClassOfPreset(const QString& preset, PcmClass keepSourceClass) {
    if (preset == keepSourcePresetId)
        return keepSourceClass;
    if (preset == u"pcm_24")
        return PcmClass::Pcm24;
    if (preset == u"float_32")
        return PcmClass::Float32;
    return PcmClass::Pcm16; // pcm_16 and any preset not listed
}

QStringList pcmArguments(const QString& container, PcmClass pcmClass) {
    // Any container other than "wav" gets big-endian codecs. For example, Pcm24 into "aiff" gives
    // pcm_s24be and into "wav" gives pcm_s24le.
    const bool wav = container == u"wav";
    QString codec;
    switch (pcmClass) {
    case PcmClass::Pcm24:
        codec = wav ? "pcm_s24le" : "pcm_s24be";
        break;
    case PcmClass::Float32:
        codec = wav ? "pcm_f32le" : "pcm_f32be";
        break;
    case PcmClass::Pcm16:
        codec = wav ? "pcm_s16le" : "pcm_s16be";
        break;
    }
    return {"-f", container, "-c:a", codec};
}

QStringList opusArguments(const QString& preset) {
    QString bitrate = "96k"; // opus_96, keep_source and any preset not listed
    if (preset == u"opus_48")
        bitrate = "48k";
    else if (preset == u"opus_64")
        bitrate = "64k";
    else if (preset == u"opus_128")
        bitrate = "128k";
    return {"-f", "ogg", "-c:a", "libopus", "-application", "audio", "-vbr", "on", "-b:a", bitrate};
}

// FFmpeg's native AAC encoder; 64 kbps and any preset not listed.
QStringList aacArguments(const QString& preset) {
    QString bitrate = "64k";
    if (preset == u"aac_96")
        bitrate = "96k";
    else if (preset == u"aac_128")
        bitrate = "128k";
    return {"-c:a", "aac", "-b:a", bitrate};
}

QStringList distinct(const QStringList& paths) {
    QStringList unique;
    for (const QString& path : paths)
        if (!unique.contains(path))
            unique.append(path);
    return unique;
}

} // namespace

PcmClass pcmClassOf(const StreamInfo& stream) {
    const QString& codec = stream.codecName;
    const bool pcm = codec.startsWith(u"pcm_");
    // The 24-bit test runs before the float test, so a PCM stream with bitDepth 24 is Pcm24
    // whatever its sample format.
    if (codec == u"pcm_s24le" || (pcm && stream.bitDepth == 24))
        return PcmClass::Pcm24;
    // Planar sample formats end in 'p', so "fltp" and "dblp" are trimmed to match "flt" and "dbl".
    // This only matters for pcm_ codecs: an MP3 stream reporting "fltp" is still Pcm16.
    QString sampleFormat = stream.sampleFormat.value_or(QString()).toLower();
    if (sampleFormat.endsWith(u'p'))
        sampleFormat.chop(1);
    if (codec == u"pcm_f32le" || codec == u"pcm_f64le" ||
        (pcm && (sampleFormat == u"flt" || sampleFormat == u"dbl")))
        return PcmClass::Float32;
    return PcmClass::Pcm16;
}

QHash<QString, Mp3EncodingInfo> mp3EncodingByPath(const QList<AudioFileEntry>& files) {
    QHash<QString, Mp3EncodingInfo> byPath;
    for (const AudioFileEntry& file : files)
        if (file.mp3Encoding)
            byPath.insert(file.path, *file.mp3Encoding);
    return byPath;
}

QStringList mp3KeepSourceArguments(const QStringList& inputPaths,
                                   const QHash<QString, Mp3EncodingInfo>& mp3EncodingByPath) {
    const QStringList paths = distinct(inputPaths);
    int largest = 0;
    // An empty input list never counts as all-constant, so it falls back to balanced VBR.
    bool allConstant = !paths.isEmpty();
    for (const QString& path : paths) {
        const auto info = mp3EncodingByPath.constFind(path);
        // A path with no recorded info, or a mode other than "cbr", counts as bitrate 0 and forces
        // VBR. Sources at CBR 64 and 128 give "-b:a 128k".
        const int bitrate =
            (info != mp3EncodingByPath.constEnd() && info->mode == u"cbr") ? info->bitrateKbps : 0;
        if (bitrate <= 0)
            allConstant = false;
        largest = std::max(largest, bitrate);
    }
    if (!allConstant)
        return mp3Arguments("vbr_standard");
    return {"-c:a", "libmp3lame", "-b:a", QString::number(largest) + u'k', "-write_xing", "0"};
}

QStringList encoderArguments(const QString& formatId, const QString& presetId,
                             const QStringList& inputPaths,
                             const QHash<QString, Mp3EncodingInfo>& mp3EncodingByPath,
                             PcmClass keepSourcePcmClass) {
    // exportFormat throws for an unknown id before any branch is tried.
    const ExportFormat& format = exportFormat(formatId);
    if (format.id == u"mp3")
        return presetId == keepSourcePresetId
                   ? mp3KeepSourceArguments(inputPaths, mp3EncodingByPath)
                   : mp3Arguments(presetId);
    if (format.id == u"wav" || format.id == u"aiff")
        return pcmArguments(format.id, pcmClassOfPreset(presetId, keepSourcePcmClass));
    if (format.id == u"flac")
        return {"-f", "flac", "-c:a", "flac"};
    if (format.id == u"m4b")
        return aacArguments(presetId);
    // Of the formats in exportFormats, only "opus" reaches this line.
    return opusArguments(presetId);
}

std::optional<QString> pcmCodecKeeping(const StreamInfo& stream, const QString& container) {
    static const QStringList kKept{"s16", "s24", "s32", "f32", "f64"};
    const QString& codec = stream.codecName;
    if (!codec.startsWith(u"pcm_") || (container != u"wav" && container != u"aiff"))
        return std::nullopt;
    // Strips "pcm_" and any endianness suffix, then re-adds the container's own: "pcm_s24le"
    // becomes "s24", which gives "pcm_s24be" for AIFF.
    QString base = codec.mid(4);
    if (base.endsWith(u"le") || base.endsWith(u"be"))
        base.chop(2);
    // Unsigned 8-bit is kept only in WAV. In AIFF it, like s8, alaw or any other base not listed,
    // gives none.
    if (base == u"u8" && container == u"wav")
        return QStringLiteral("pcm_u8");
    if (!kKept.contains(base))
        return std::nullopt;
    return QStringLiteral("pcm_") + base +
           (container == u"wav" ? QStringLiteral("le") : QStringLiteral("be"));
}

namespace {

// Every distinct input probed at the same time; none for a failed probe.
QCoro::Task<QList<std::optional<StreamInfo>>> probeInputs(QStringList inputPaths,
                                                          SourceStreamProbe probe) {
    const QStringList paths = distinct(inputPaths);
    // QCoro tasks start at once, so all probes run side by side before the
    // first await below.
    std::vector<std::optional<QCoro::Task<StreamInfo>>> probes;
    probes.reserve(paths.size());
    for (const QString& path : paths) {
        // A probe that throws on the call itself is recorded as nullopt, the same as one that
        // fails when awaited.
        try {
            probes.emplace_back(probe(path));
        } catch (const std::exception&) {
            probes.emplace_back(std::nullopt);
        }
    }
    QList<std::optional<StreamInfo>> streams;
    for (auto& pending : probes) {
        std::optional<StreamInfo> stream;
        if (pending) {
            try {
                // Results are awaited in path order, so `streams` lines up with the distinct
                // paths.
                stream = co_await std::move(*pending);
            } catch (const std::exception&) {
                stream.reset();
            }
        }
        streams.append(stream);
    }
    co_return streams;
}

PcmClass bestClass(const QList<std::optional<StreamInfo>>& streams) {
    PcmClass best = PcmClass::Pcm16; // a failed probe counts as 16-bit
    for (const auto& stream : streams) {
        // std::max works because the enumerators are numbered by precision, so Float32 beats Pcm24
        // beats Pcm16.
        if (stream)
            best = std::max(best, pcmClassOf(*stream));
    }
    return best;
}

// The one PCM codec every input keeps in `container`, or none.
std::optional<QString> sharedPcmCodec(const QList<std::optional<StreamInfo>>& streams,
                                      const QString& container) {
    std::optional<QString> shared;
    for (const auto& stream : streams) {
        const std::optional<QString> codec =
            stream ? pcmCodecKeeping(*stream, container) : std::nullopt;
        // Any failed probe, any stream that cannot be kept, or two different codecs gives none. A
        // pcm_s16le WAV and a pcm_s16be AIFF written to WAV both map to pcm_s16le, so they share.
        // An empty list also gives none.
        if (!codec || (shared && *shared != *codec))
            return std::nullopt;
        shared = codec;
    }
    return shared;
}

} // namespace

QCoro::Task<PcmClass> keepSourcePcmClass(QStringList inputPaths, SourceStreamProbe probe) {
    const QList<std::optional<StreamInfo>> streams = co_await probeInputs(inputPaths, probe);
    co_return bestClass(streams);
}

QCoro::Task<QStringList> resolveEncoderArguments(QString formatId, QString presetId,
                                                 QStringList inputPaths,
                                                 QHash<QString, Mp3EncodingInfo> mp3EncodingByPath,
                                                 SourceStreamProbe probe,
                                                 std::function<void()> throwIfCancelled) {
    const ExportFormat& format = exportFormat(formatId);
    PcmClass pcmClass = PcmClass::Pcm16;
    // Only "keep_source" of WAV or AIFF probes. Every other cell goes straight to
    // encoderArguments, where this Pcm16 is read only by a WAV/AIFF "keep_source".
    if (presetId == keepSourcePresetId && (format.id == u"wav" || format.id == u"aiff")) {
        const QList<std::optional<StreamInfo>> streams = co_await probeInputs(inputPaths, probe);
        // Cancellation is checked after all probes have settled and before their results are used.
        if (throwIfCancelled)
            throwIfCancelled();
        // Sources of one sample format keep it, so the samples stay as they are.
        if (const std::optional<QString> codec = sharedPcmCodec(streams, format.id))
            co_return QStringList{"-f", format.id, "-c:a", *codec};
        pcmClass = bestClass(streams);
    }
    // Without a shared codec, the class of the most precise input decides the PCM codec. For
    // example, one 24-bit input among 16-bit ones makes an AIFF output pcm_s24be.
    co_return encoderArguments(formatId, presetId, inputPaths, mp3EncodingByPath, pcmClass);
}

} // namespace tessaly::ui
