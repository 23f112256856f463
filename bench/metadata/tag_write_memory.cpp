// Writes a small metadata plan into an existing track, as an export does after
// FFmpeg made it, and reports the time and the peak memory of the process.
// Tag writing should not grow with the size of the audio.
//   build/bin/metadata_write_bench TRACK FORMAT [rounds] [grow]
// With "grow" every write adds 64 KiB to a comment, so that a FLAC file's
// blocks never fit in the room of the old ones and the file is rewritten.
// e.g. a large FLAC: ffmpeg -f lavfi -i anoisesrc=d=1800:c=pink -ac 2 -ar 48000 big.flac
#include "backend/src/audio_metadata/tag_writer.h"
#include "core/failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>

using namespace tessaly::backend::audio_metadata;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s TRACK FORMAT [rounds]\n", argv[0]);
        return 2;
    }
    const QString path = args[1];
    const QString format = args[2];
    const int rounds = args.size() > 3 ? args[3].toInt() : 3;
    const bool grow = args.size() > 4 && args[4] == u"grow";

    MetadataPlan plan;
    plan.entries = {
        {QStringLiteral("TITLE"), {QStringLiteral("Kapitel 1")}, {}, {}},
        {QStringLiteral("ALBUM"), {QStringLiteral("Bücher")}, {}, {}},
        {QStringLiteral("ARTIST"), {QStringLiteral("Jördis"), QStringLiteral("Ωlaf")}, {}, {}}};
    if (format == u"mp3" || format == u"wav" || format == u"aiff")
        for (PlanEntry& entry : plan.entries)
            entry.key = entry.key == u"TITLE"   ? QStringLiteral("TIT2")
                        : entry.key == u"ALBUM" ? QStringLiteral("TALB")
                                                : QStringLiteral("TPE1");
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < rounds; ++round) {
        if (grow)
            plan.entries.append(
                {QStringLiteral("DESCRIPTION"), {QString((round + 1) * 65536, u'x')}, {}, {}});
        try {
            write_file_metadata(path, format, plan);
        } catch (const tessaly::Failure& failure) {
            std::fprintf(stderr, "write failed: %s\n", failure.what());
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: %.1f MiB, %d writes, %.0f ms per write, peak memory %.1f MiB\n",
                qPrintable(QFileInfo(path).fileName()), QFileInfo(path).size() / 1048576.0, rounds,
                double(timer.elapsed()) / rounds, usage.ru_maxrss / 1024.0);
    return 0;
}
