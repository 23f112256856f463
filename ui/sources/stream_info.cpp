/*
 * Parses the probe's text output: the first Duration line into seconds, and the first audio stream
 * line into codec, sample format, sample rate, bitrate, channel layout and bit depth. The stream
 * description after "Audio:" is split at commas. Its first part names the codec, and the rest are
 * attributes that the patterns below recognise. The channel layout is the first attribute that
 * none of those patterns matches. Bit depth is worked out last, from the description, the codec
 * name and the sample format.
 */
#include "ui/sources/stream_info.h"

#include "core/failure.h"
#include "ui/i18n/message_catalogue.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace tessaly::ui {

namespace {

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// Hours need at least two digits, minutes and seconds exactly two, and the fraction is optional.
const QRegularExpression& durationPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"(Duration:\s*([0-9]{2,}):([0-9]{2}):([0-9]{2}(?:\.[0-9]+)?))"), kCaseless);
    return re;
}
const QRegularExpression& sampleFormatPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"(\b(u8p?|s16p?|s24p?|s32p?|s64p?|fltp?|dblp?)\b)"), kCaseless);
    return re;
}
const QRegularExpression& sampleRatePattern() {
    static const QRegularExpression re(QStringLiteral(R"(\b(\d+)\s*Hz\b)"), kCaseless);
    return re;
}
// Captures only kb/s values. The attribute pattern below also accepts b/s, Mb/s and Gb/s, and is
// used only to skip bitrate attributes when looking for the channel layout.
const QRegularExpression& bitratePattern() {
    static const QRegularExpression re(QStringLiteral(R"(\b(\d+(?:\.\d+)?)\s*kb\/s\b)"), kCaseless);
    return re;
}
const QRegularExpression& bitrateAttributePattern() {
    static const QRegularExpression re(QStringLiteral(R"(\b\d+(?:\.\d+)?\s*(?:[kmg]?b\/s)\b)"),
                                       kCaseless);
    return re;
}

// Rules are tried from 8 to 64 bits. The digits must follow an underscore and an optional s or u
// (or f for 32 and 64), and be followed by the end or a letter. So "pcm_s24le" gives 24,
// "pcm_f32le" gives 32 and "pcm_u8" gives 8.
std::optional<int> bitDepthFromCodecName(const QString& codec) {
    static const QList<QPair<QRegularExpression, int>> rules{
        {QRegularExpression(QStringLiteral("_(?:s|u)?8(?:$|[a-z])")), 8},
        {QRegularExpression(QStringLiteral("_(?:s|u)?16(?:$|[a-z])")), 16},
        {QRegularExpression(QStringLiteral("_(?:s|u)?24(?:$|[a-z])")), 24},
        {QRegularExpression(QStringLiteral("_(?:s|u|f)?32(?:$|[a-z])")), 32},
        {QRegularExpression(QStringLiteral("_(?:s|u|f)?64(?:$|[a-z])")), 64},
    };
    for (const auto& [pattern, bits] : rules) {
        if (pattern.match(codec).hasMatch())
            return bits;
    }
    return std::nullopt;
}

// A trailing "p" (planar) is dropped first, so "fltp" reads as "flt" and gives 32.
std::optional<int> bitDepthFromSampleFormat(const std::optional<QString>& format) {
    if (!format)
        return std::nullopt;
    QString base = *format;
    if (base.endsWith(u'p'))
        base.chop(1);
    if (base == QLatin1String("u8"))
        return 8;
    if (base == QLatin1String("s16"))
        return 16;
    if (base == QLatin1String("s24"))
        return 24;
    if (base == QLatin1String("s32") || base == QLatin1String("flt"))
        return 32;
    if (base == QLatin1String("s64") || base == QLatin1String("dbl"))
        return 64;
    return std::nullopt;
}

// An explicit "(N bit)" in the description wins for any codec. Otherwise only pcm_, flac and alac
// get a depth: pcm tries its codec name first, then the sample format, and flac or alac use the
// sample format alone. For example, flac with s16 gives 16, and mp3 with fltp gives none.
std::optional<int> bitDepthOf(const QString& description, const QString& codec,
                              const std::optional<QString>& sampleFormat) {
    static const QRegularExpression counted(QStringLiteral(R"(\((\d+)\s+bit\))"), kCaseless);
    if (const auto match = counted.match(description); match.hasMatch())
        return match.captured(1).toInt();
    const bool pcm = codec.startsWith(QLatin1String("pcm_"));
    if (!pcm && codec != QLatin1String("flac") && codec != QLatin1String("alac"))
        return std::nullopt;
    if (pcm) {
        if (const auto bits = bitDepthFromCodecName(codec))
            return bits;
    }
    return bitDepthFromSampleFormat(sampleFormat);
}

} // namespace

// "Duration: 01:02:03.5" gives 3723.5. Blank text, a missing marker and a zero or non-finite value
// each throw their own translated text, and the last one carries the raw fields joined with
// colons.
double parseProbeDuration(const QString& text) {
    if (text.trimmed().isEmpty())
        throw Failure(translate(QStringLiteral("ffmpeg.noOutputDurationCheck")));
    const auto match = durationPattern().match(text);
    if (!match.hasMatch())
        throw Failure(translate(QStringLiteral("ffmpeg.noDurationMarker")));
    const double seconds = match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 +
                           match.captured(3).toDouble();
    if (!std::isfinite(seconds) || seconds <= 0) {
        const QString value =
            QStringList{match.captured(1), match.captured(2), match.captured(3)}.join(u':');
        throw Failure(translate(QStringLiteral("ffmpeg.invalidDurationOutput"),
                                {{QStringLiteral("value"), value}}));
    }
    return seconds;
}

StreamInfo parseProbeStream(const QString& text) {
    QString streamLine;
    bool found = false;
    // Only the first line that starts with "Stream #" once trimmed and contains "Audio:" is used.
    // A trailing CR is stripped first, for CRLF output.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString start = line.trimmed();
        if (start.startsWith(QLatin1String("Stream #")) && line.contains(QLatin1String("Audio:"))) {
            streamLine = line;
            found = true;
            break;
        }
    }
    if (!found)
        throw Failure(QStringLiteral("No ffmpeg audio stream marker found in output."));

    const qsizetype at = streamLine.indexOf(QLatin1String("Audio:"));
    // Adding 6 skips the length of "Audio:".
    const QString description = streamLine.mid(at + 6).trimmed();
    QStringList parts = description.split(u',');
    for (QString& part : parts)
        part = part.trimmed();
    const QString codecPart = parts.value(0);
    const QStringList attributes = parts.mid(1);

    StreamInfo info;
    // The codec is the first whitespace-separated word of the first part, lower-cased, so "mp3
    // (mp3float)" gives "mp3".
    info.codecName = codecPart.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toLower();

    // The attributes are searched joined together, so the first sample format anywhere among them
    // wins.
    if (const auto match = sampleFormatPattern().match(attributes.join(QStringLiteral(", ")));
        match.hasMatch())
        info.sampleFormat = match.captured(1).toLower();

    for (const QString& attribute : attributes) {
        if (const auto match = sampleRatePattern().match(attribute); match.hasMatch()) {
            info.sampleRateHz = match.captured(1).toInt();
            break;
        }
    }
    // The whole description is searched, including the codec part.
    if (const auto match = bitratePattern().match(description); match.hasMatch())
        info.bitrateKbps = match.captured(1).toDouble();

    // "44100 Hz, stereo, fltp, 128 kb/s" gives "stereo".
    for (const QString& attribute : attributes) {
        if (attribute.isEmpty() || sampleRatePattern().match(attribute).hasMatch() ||
            sampleFormatPattern().match(attribute).hasMatch() ||
            bitrateAttributePattern().match(attribute).hasMatch())
            continue;
        info.channelLayoutLabel = attribute.trimmed().toLower();
        break;
    }
    info.bitDepth = bitDepthOf(description, info.codecName, info.sampleFormat);
    return info;
}

} // namespace tessaly::ui
