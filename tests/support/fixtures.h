#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::test {

// A piece of a generated fixture: a tone or a pause of the given length.
struct FixturePiece {
    enum Kind { Tone, Silence } kind;
    double seconds;
};

// Writes an audio file made of tones and pauses with the system's FFmpeg, so
// that pauses sit at known times. The container follows the extension of
// `path` (mp3, wav, flac, ogg, opus, aiff); extra output arguments (codec,
// sample format, tags) go before the path. Throws on failure.
void makeAudioFixture(const QString& path, const QList<FixturePiece>& pieces,
                      const QStringList& extraOutputArgs = {}, int sampleRate = 44100,
                      int channels = 1);

// `count` stretches of tone of `toneSeconds`, each followed by a second of
// silence: a book with evenly spaced pauses.
QList<FixturePiece> evenlyPausedPieces(int count, double toneSeconds);

// 46 s with pauses at 12, 16 and 29 s: its cuts (target 10 s) lie at 12.8
// and 29.8 s, and the first can move to the pause at 16 s.
QList<FixturePiece> reviewBookPieces();

// Runs the system FFmpeg with the arguments; returns its exit code.
int runFfmpeg(const QStringList& args, QString* stderrText = nullptr);

// The bundled FFmpeg link beside the test executable.
QString bundledFfmpeg();

} // namespace tessaly::test
