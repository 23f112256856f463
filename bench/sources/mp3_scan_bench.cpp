// Time and memory of the MP3 frame walk on a long joined book:
//   mp3_scan_bench [minutes]   (default 600: ten hours)
// Builds the book from one encoded minute repeated, each part ending in an
// ID3v1 tag like files joined with cat, then walks it once.
#include "ui/sources/mp3_frame_scan.h"

#include "bench/sources/repeated_minute_book.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace tessaly::ui;

namespace {

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 600;
    QTemporaryDir dir;
    const QString book = writeRepeatedMinuteBook(
        dir, QStringLiteral("mp3"),
        {"-c:a", "libmp3lame", "-q:a", "5", "-write_id3v1", "1", "-metadata", "title=Part"},
        minutes);
    if (book.isEmpty())
        return 1;
    const qint64 bytes = QFile(book).size();

    const long rssBefore = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    const auto scan = scanMp3File(book);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long rssAfter = peakRssKb();
    if (!scan) {
        std::fprintf(stderr, "no scan\n");
        return 1;
    }
    std::printf("book: %d min, %.1f MB; frames %lld, duration %.1f s (expected about %d s)\n",
                minutes, bytes / 1e6, static_cast<long long>(scan->audioFrames),
                scan->durationSeconds(), minutes * 60);
    std::printf("walk: %.2f s, %.0f MB/s; peak memory grew by %ld kB\n", seconds,
                bytes / 1e6 / seconds, rssAfter - rssBefore);
    return 0;
}
