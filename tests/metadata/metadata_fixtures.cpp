/*
 * Implements the shared fixtures for the metadata tests. They create audio and image files by
 * running FFmpeg, run the backend's read and write metadata commands synchronously and inspect the
 * results with ffprobe's JSON output. All command calls share one `CommandBridge`, created with
 * the audio metadata commands registered the first time `bridge` is called. The fixtures that fail
 * to produce their file throw `std::runtime_error`, while `readAll` returns an empty array on
 * failure.
 */
#include "tests/metadata/metadata_fixtures.h"

#include "backend/src/audio_metadata/audio_metadata_commands.h"
#include "core/command_bridge.h"
#include "tests/support/fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <stdexcept>

namespace tessaly::test {
namespace {

CommandBridge& bridge() {
    // The function-local static is initialised only once, on first use. The bridge is allocated on
    // the heap and never deleted, so it outlives every test.
    static CommandBridge* instance = [] {
        auto* b = new CommandBridge;
        backend::audio_metadata::register_commands(*b);
        return b;
    }();
    return *instance;
}

// Runs ffprobe with quiet logging and JSON output and waits up to 60 seconds. If the process
// fails, times out or prints no valid JSON object, the result is an empty object and no error is
// raised.
QJsonObject probe(const QString& path, const QStringList& what) {
    QProcess process;
    QStringList args{QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"),
                     QStringLiteral("json")};
    args += what;
    args << path;
    process.start(QStringLiteral("ffprobe"), args);
    process.waitForFinished(60000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

// The tone is a 0.3-second 440 Hz sine at 48 kHz. A codec is set only for `.opus` and `.ogg`, and
// every other extension uses FFmpeg's default encoder for the container. `extraArgs` come after
// the input and before the output path, so they act as output options.
QString makeTrack(const QTemporaryDir& dir, const QString& name, const QStringList& extraArgs) {
    const QString path = dir.filePath(name);
    QStringList args{QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=48000:duration=0.3"),
                     QStringLiteral("-fflags"),
                     QStringLiteral("+bitexact"),
                     QStringLiteral("-flags:a"),
                     QStringLiteral("+bitexact")};
    if (name.endsWith(QStringLiteral(".opus")))
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
    if (name.endsWith(QStringLiteral(".ogg")))
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    args += extraArgs;
    args << path;
    QString error;
    if (runFfmpeg(args, &error) != 0)
        throw std::runtime_error(("track fixture failed: " + error).toStdString());
    return path;
}

QByteArray makeImage(const QTemporaryDir& dir, const QString& extension, int width, int height) {
    // The width, height and extension go into the file name, so images of different sizes or
    // formats in one directory do not overwrite each other.
    const QString path =
        dir.filePath(QStringLiteral("image-%1x%2.%3").arg(width).arg(height).arg(extension));
    QString error;
    const QStringList args{QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=%1x%2").arg(width).arg(height),
                           QStringLiteral("-frames:v"),
                           QStringLiteral("1"),
                           QStringLiteral("-update"),
                           QStringLiteral("1"),
                           path};
    if (runFfmpeg(args, &error) != 0)
        throw std::runtime_error(("image fixture failed: " + error).toStdString());
    return readAll(path);
}

// Sends only the path. The reply's value and error are copied as they are.
CommandResult readMetadata(const QString& path) {
    QJsonObject args;
    args.insert(QStringLiteral("path"), path);
    const CommandReply reply = bridge().invokeBlocking(QStringLiteral("read_audio_metadata"), args);
    return {reply.value, reply.error};
}

CommandResult writeMetadata(const QString& path, const QString& format, const QJsonObject& plan) {
    QJsonObject args;
    args.insert(QStringLiteral("destinationPath"), path);
    args.insert(QStringLiteral("destinationFormat"), format);
    args.insert(QStringLiteral("plan"), plan);
    // The command runs on the calling thread and blocks until it replies.
    const CommandReply reply =
        bridge().invokeBlocking(QStringLiteral("write_audio_metadata"), args);
    return {reply.value, reply.error};
}

QJsonObject probeTags(const QString& path) {
    const QJsonObject json =
        probe(path, {QStringLiteral("-show_format"), QStringLiteral("-show_streams")});
    QJsonObject tags;
    // Keys are lower-cased on insert, so the same tag compares equal whatever case the container
    // gave it. A later insert with the same key replaces an earlier one.
    auto merge = [&](const QJsonObject& from) {
        for (auto it = from.begin(); it != from.end(); ++it)
            tags.insert(it.key().toLower(), it.value());
    };
    merge(json.value(u"format").toObject().value(u"tags").toObject());
    // Audio stream tags are merged after the format tags, so on a clash the stream's value wins.
    // Video streams, which hold attached pictures, are skipped.
    for (const QJsonValue& stream : json.value(u"streams").toArray())
        if (stream.toObject().value(u"codec_type").toString() == u"audio")
            merge(stream.toObject().value(u"tags").toObject());
    return tags;
}

QStringList probePictureCodecs(const QString& path) {
    const QJsonObject json = probe(path, {QStringLiteral("-show_streams")});
    QStringList codecs;
    for (const QJsonValue& stream : json.value(u"streams").toArray())
        if (stream.toObject().value(u"codec_type").toString() == u"video")
            codecs << stream.toObject().value(u"codec_name").toString();
    return codecs;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An empty result can mean either a file that could not be opened or an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write is treated as a failure just like an open error.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("could not write test file");
}

} // namespace tessaly::test
