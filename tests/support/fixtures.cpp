/*
 * Generates audio test files by building an FFmpeg command line and running the ffmpeg found
 * beside the test executable. makeAudioFixture turns each piece into its own lavfi input, either a
 * 440 Hz sine or an anullsrc silence. It forces every input to one channel layout and concatenates
 * them in order, so each pause starts at the summed length of the pieces before it. runFfmpeg
 * launches the process and returns its exit code, which makeAudioFixture turns into an exception
 * on failure. The piece helpers only build lists for makeAudioFixture to consume.
 */
#include "tests/support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <stdexcept>

namespace tessaly::test {

QString bundledFfmpeg() {
    // The path is resolved next to the running test binary, not looked up on PATH.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg"));
}

int runFfmpeg(const QStringList& args, QString* stderrText) {
    QProcess process;
    // -nostdin keeps FFmpeg from waiting on terminal input, -loglevel error leaves only errors on
    // stderr for the exception text, and -y overwrites an existing output file.
    QStringList full{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    full += args;
    process.start(bundledFfmpeg(), full);
    // Waits up to two minutes; the result of the wait itself is not checked, so only the exit
    // status below decides the outcome.
    process.waitForFinished(120000);
    if (stderrText)
        *stderrText = QString::fromUtf8(process.readAllStandardError());
    // A crashed process yields -1, so makeAudioFixture treats anything but a normal exit with code
    // 0 as failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void makeAudioFixture(const QString& path, const QList<FixturePiece>& pieces,
                      const QStringList& extraOutputArgs, int sampleRate, int channels) {
    QStringList args;
    QString graph;
    const QString layout = channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
    for (int i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        QString source = piece.kind == FixturePiece::Tone
                             ? QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                                   .arg(sampleRate)
                                   .arg(piece.seconds, 0, 'f', 3)
                             : QStringLiteral("anullsrc=channel_layout=%1:sample_rate=%2:d=%3")
                                   .arg(layout)
                                   .arg(sampleRate)
                                   .arg(piece.seconds, 0, 'f', 3);
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
        // Each input is converted to the same layout before concat; for two pieces the graph so
        // far reads [0:a]aformat=...[p0];[1:a]aformat=...[p1];
        graph += QStringLiteral("[%1:a]aformat=channel_layouts=%2[p%1];").arg(i).arg(layout);
    }
    for (int i = 0; i < pieces.size(); ++i)
        graph += QStringLiteral("[p%1]").arg(i);
    // With three pieces the tail becomes [p0][p1][p2]concat=n=3:v=0:a=1[out], joining audio
    // streams only.
    graph += QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(pieces.size());
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[out]");
    // Opus output gets an explicit libopus encoder; the other containers rely on FFmpeg's default
    // for the extension.
    if (path.endsWith(QStringLiteral(".opus")))
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    args += extraOutputArgs;
    args << path;
    QString error;
    if (runFfmpeg(args, &error) != 0)
        throw std::runtime_error(("fixture failed: " + error).toStdString());
}

QList<FixturePiece> evenlyPausedPieces(int count, double toneSeconds) {
    QList<FixturePiece> pieces;
    for (int i = 0; i < count; ++i)
        pieces << FixturePiece{FixturePiece::Tone, toneSeconds}
               << FixturePiece{FixturePiece::Silence, 1};
    return pieces;
}

QList<FixturePiece> reviewBookPieces() {
    using P = FixturePiece;
    return {{P::Tone, 12}, {P::Silence, 1}, {P::Tone, 3}, {P::Silence, 1},
            {P::Tone, 12}, {P::Silence, 1}, {P::Tone, 17}};
}

} // namespace tessaly::test
