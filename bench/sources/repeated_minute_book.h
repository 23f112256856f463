#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

// A long book for the source benchmarks, built fast: FFmpeg encodes one
// minute of noise, and the book is that minute written `minutes` times over
// (as files joined with cat). Returns the book's path in `dir`, or an empty
// string when FFmpeg could not encode the minute.
inline QString writeRepeatedMinuteBook(const QTemporaryDir& dir, const QString& extension,
                                       const QStringList& outputArgs, int minutes) {
    const QString part = dir.filePath(QStringLiteral("minute.") + extension);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                       "anoisesrc=d=60:r=44100:a=0.2"} +
                                               outputArgs + QStringList{part});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not encode the minute\n");
        return QString();
    }
    QFile in(part);
    in.open(QIODevice::ReadOnly);
    const QByteArray minute = in.readAll();
    const QString book = dir.filePath(QStringLiteral("book.") + extension);
    QFile out(book);
    out.open(QIODevice::WriteOnly);
    for (int i = 0; i < minutes; ++i)
        out.write(minute);
    return book;
}
