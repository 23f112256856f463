#pragma once

#include "ui/sources/audio_file_entry.h"
#include "ui/sources/stream_info.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaly::ui {

// The stream probe of one source file; a probe that fails throws.
using SourceStreamProbe = std::function<QCoro::Task<StreamInfo>(QString path)>;

// The PCM classes of WAV and AIFF output, ranked by precision.
enum class PcmClass { Pcm16 = 1, Pcm24 = 2, Float32 = 3 };

// The class of one source: 24-bit, float (32 or 64 bit) or else 16-bit.
PcmClass pcmClassOf(const StreamInfo& stream);

// The output arguments of every cell that needs no probe. "keep_source" of
// WAV/AIFF takes the given PCM class; of MP3 the Mp3EncodingInfo of the
// track's inputs. Unknown format ids fail with
// "Unsupported audio export format: {id}".
QStringList encoderArguments(const QString& formatId, const QString& presetId,
                             const QStringList& inputPaths,
                             const QHash<QString, Mp3EncodingInfo>& mp3EncodingByPath,
                             PcmClass keepSourcePcmClass = PcmClass::Pcm16);

// The known Mp3EncodingInfo of the imported files, by path.
QHash<QString, Mp3EncodingInfo> mp3EncodingByPath(const QList<AudioFileEntry>& files);

// "Same as source" for MP3: a constant bitrate of the largest source bitrate
// when every input has a known constant bitrate, otherwise balanced VBR.
QStringList mp3KeepSourceArguments(const QStringList& inputPaths,
                                   const QHash<QString, Mp3EncodingInfo>& mp3EncodingByPath);

// The PCM codec that keeps the source's sample format in a WAV or AIFF
// container ("pcm_s24le" for a 24-bit AIFF source written to WAV); none for
// a source that is not PCM or a format the container cannot hold as it is.
std::optional<QString> pcmCodecKeeping(const StreamInfo& stream, const QString& container);

// The class of the most precise input; every distinct input is probed at the
// same time and one whose probe fails counts as 16-bit. No inputs: 16-bit.
QCoro::Task<PcmClass> keepSourcePcmClass(QStringList inputPaths, SourceStreamProbe probe);

// The full rule for one track: probes the inputs only for "keep_source" of
// WAV or AIFF, then calls `throwIfCancelled` (when given) before answering.
// Inputs that share one PCM sample format keep it; others take the class of
// the most precise input.
QCoro::Task<QStringList> resolveEncoderArguments(QString formatId, QString presetId,
                                                 QStringList inputPaths,
                                                 QHash<QString, Mp3EncodingInfo> mp3EncodingByPath,
                                                 SourceStreamProbe probe,
                                                 std::function<void()> throwIfCancelled = {});

} // namespace tessaly::ui
