#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaly::test {

// One finished run of tessaly-cli.
struct CliRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// The tessaly-cli built beside the test binary.
QString cliProgram();

// Runs tessaly-cli with the arguments and waits for it to end.
CliRun runCli(const QStringList& args);

// The JSON document of a --json run (fails the test when stdout is no object).
QJsonObject jsonOf(const CliRun& run);

// Seconds of audio FFmpeg decodes from the file (its samples counted at 48 kHz).
double decodedSeconds(const QString& path);

// The file's tags as FFmpeg's own demuxers read them (container and first
// audio stream merged), keys in lower case.
QMap<QString, QString> readTags(const QString& path);

// The bytes of a file (to show that a run left a source untouched).
QByteArray fileBytes(const QString& path);

// One MP3 frame at 44.1 kHz: the tolerance of a cut.
inline constexpr double kMp3FrameSeconds = 1152.0 / 44100.0;

} // namespace tessaly::test
