// Time of counting a raw AAC book's frames, which the duration step adds to
// FFmpeg's probe (FFmpeg only estimates the length from the bitrate):
//   adts_count_bench [minutes]   (default 600: ten hours)
// Builds the book from one encoded minute repeated (ADTS frames join with
// cat), then counts it once and compares with FFmpeg's estimate.
#include "ui/sources/adts_duration.h"

#include "bench/sources/repeated_minute_book.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace tessaly::ui;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 600;
    QTemporaryDir dir;
    const QString book = writeRepeatedMinuteBook(
        dir, QStringLiteral("aac"), {"-c:a", "aac", "-b:a", "64k", "-f", "adts"}, minutes);
    if (book.isEmpty())
        return 1;
    const qint64 bytes = QFile(book).size();

    QProcess probe;
    probe.start("ffmpeg", {"-hide_banner", "-i", book});
    probe.waitForFinished(60000);
    const auto match = QRegularExpression(R"(Duration: (\d+):(\d+):([\d.]+))")
                           .match(QString::fromUtf8(probe.readAllStandardError()));
    const double estimated = match.hasMatch() ? match.captured(1).toDouble() * 3600 +
                                                    match.captured(2).toDouble() * 60 +
                                                    match.captured(3).toDouble()
                                              : 0;

    QElapsedTimer timer;
    timer.start();
    const auto counted = countAdtsDuration(book, {});
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!counted) {
        std::fprintf(stderr, "no count\n");
        return 1;
    }
    std::printf("book: %d min, %.1f MB; counted %.1f s, ffmpeg estimated %.1f s (%+.1f s)\n",
                minutes, bytes / 1e6, *counted, estimated, estimated - *counted);
    std::printf("count: %.2f s, %.0f MB/s\n", seconds, bytes / 1e6 / seconds);
    return 0;
}
