/*
 * Identifies an audio file's format from its bytes. detect_file_type opens the path twice: a
 * QFile, so that an open failure carries the operating system's text and raw AAC can be probed,
 * and a TagLib stream for the library's own checks. The checks run in a fixed order and the first
 * format that accepts the stream wins. ADTS is tried only after every TagLib check has declined.
 */
#include "backend/src/audio_metadata/file_type.h"

#include "core/failure.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

namespace tessaly::backend::audio_metadata {
namespace {

// Raw AAC in ADTS frames, optionally behind an ID3v2 tag: TagLib has no class
// for it, so its tags are read through the MPEG reader.
bool is_adts(QFile& file) {
    file.seek(0);
    QByteArray head = file.read(10);
    qint64 offset = 0;
    // An ID3v2 header is 10 bytes, and its size in bytes 6 to 9 keeps 7 bits per byte. For
    // example, 00 00 02 01 gives (2 << 7) | 1 = 257, so the audio would start at 10 + 257 = 267.
    // It starts 10 bytes later when bit 0x10 of the flags byte marks a footer.
    if (head.size() == 10 && head.startsWith("ID3")) {
        const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
        const qint64 size = (qint64(b[6] & 0x7f) << 21) | ((b[7] & 0x7f) << 14) |
                            ((b[8] & 0x7f) << 7) | (b[9] & 0x7f);
        offset = 10 + size + ((b[5] & 0x10) ? 10 : 0);
    }
    if (!file.seek(offset))
        return false;
    const QByteArray sync = file.read(2);
    // The sync word is twelve 1-bits, and the mask also requires the two layer bits to be zero, as
    // ADTS needs. A read shorter than two bytes gives false.
    return sync.size() == 2 && quint8(sync[0]) == 0xFF && (quint8(sync[1]) & 0xF6) == 0xF0;
}

} // namespace

QByteArray taglib_file_name(const QString& path) {
    return QFile::encodeName(path);
}

FileType detect_file_type(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(file.errorString());
    const QByteArray name = taglib_file_name(path);
    TagLib::FileStream stream(name.constData(), true);
    if (!stream.isOpen())
        throw Failure(QStringLiteral("Could not open the file."));
    using namespace TagLib;
    // The order is the precedence: a stream accepted by an earlier check is never offered to a
    // later one.
    if (RIFF::WAV::File::isSupported(&stream))
        return FileType::Wav;
    if (RIFF::AIFF::File::isSupported(&stream))
        return FileType::Aiff;
    if (FLAC::File::isSupported(&stream))
        return FileType::Flac;
    if (Ogg::Opus::File::isSupported(&stream))
        return FileType::OggOpus;
    if (Ogg::Vorbis::File::isSupported(&stream))
        return FileType::OggVorbis;
    if (Ogg::Speex::File::isSupported(&stream))
        return FileType::OggSpeex;
    if (MP4::File::isSupported(&stream))
        return FileType::Mp4;
    if (WavPack::File::isSupported(&stream))
        return FileType::WavPack;
    if (MPC::File::isSupported(&stream))
        return FileType::Musepack;
    if (APE::File::isSupported(&stream))
        return FileType::Ape;
    if (MPEG::File::isSupported(&stream))
        return FileType::Mpeg;
    if (is_adts(file))
        return FileType::Aac;
    throw Failure(QStringLiteral("Unknown audio file type."));
}

} // namespace tessaly::backend::audio_metadata
