/*
 * Helpers for tests that run the command-line program and inspect what it leaves behind. runCli
 * starts the binary that sits beside the test executable, waits for it, and keeps its exit state
 * and both output streams as UTF-8 text. jsonOf parses the stdout of such a run and records a test
 * failure when it is not a JSON object. decodedSeconds and readTags run the bundled FFmpeg on an
 * output file: the first counts decoded bytes, the second parses ffmetadata lines into a map.
 */
#include "tests/cli/cli_process.h"

#include "tests/support/fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace tessaly::test {

QString cliProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tessaly-cli");
}

CliRun runCli(const QStringList& args) {
    QProcess process;
    process.start(cliProgram(), args);
    // Waits at most 240 seconds; the run is read afterwards whether or not the wait ran out.
    process.waitForFinished(240000);
    CliRun run;
    // A crash is kept apart from the exit code, because exitCode only means something after a
    // normal exit.
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QJsonObject jsonOf(const CliRun& run) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << run.out.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

double decodedSeconds(const QString& path) {
    QProcess process;
    process.start(bundledFfmpeg(),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                   QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                   QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                   QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("s16le"),
                   QStringLiteral("-")});
    qint64 bytes = 0;
    // Counts stdout as it arrives instead of holding the whole PCM stream; the loop ends once no
    // data comes for 60 seconds.
    while (process.waitForReadyRead(60000))
        bytes += process.readAllStandardOutput().size();
    process.waitForFinished(60000);
    bytes += process.readAllStandardOutput().size();
    EXPECT_EQ(process.exitCode(), 0) << path.toStdString();
    // The output is mono 16-bit PCM at 48 kHz, so 2 bytes per sample: 192000 bytes gives 192000 /
    // 2 / 48000 = 1 second.
    return double(bytes) / 2.0 / 48000.0;
}

namespace {

void readMetadataInto(const QString& path, const QString& selector, QMap<QString, QString>& tags) {
    QProcess process;
    process.start(bundledFfmpeg(),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                   QStringLiteral("-i"), path, QStringLiteral("-map_metadata"), selector,
                   QStringLiteral("-f"), QStringLiteral("ffmetadata"), QStringLiteral("-")});
    process.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        // Skips ';' comment lines, the ffmetadata header among them, and any line with no key
        // before '=', such as section headers.
        if (line.startsWith(u';') || equals <= 0)
            continue;
        // Keys are lower-cased so lookups ignore their case; a later duplicate key replaces the
        // earlier value.
        tags.insert(line.left(equals).toLower(), line.mid(equals + 1));
    }
}

} // namespace

QMap<QString, QString> readTags(const QString& path) {
    QMap<QString, QString> tags;
    // Container tags are read first, so a stream tag with the same key, read next, overwrites it.
    readMetadataInto(path, QStringLiteral("0"), tags);
    // Ogg keeps its comments on the stream.
    readMetadataInto(path, QStringLiteral("0:s:a:0"), tags);
    return tags;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tessaly::test
