// Measures how busy the window's event thread is while a large book is
// analysed: N copies of a generated spoken-word stand-in are imported into the
// real window (offscreen unless QT_QPA_PLATFORM says otherwise) and, from the
// import until the last analysis job ends, the GUI thread's CPU time and the
// longest gap between two ticks of a 16 ms timer are recorded.
//
//   window_bench [files=400] [seconds=25] 2>/dev/null
//
// The GUI thread's cost grows with files and jobs, not with audio length, so
// short files keep the run (and the machine) light.
#include "tests/panels/panels_test_support.h"
#include "tests/support/fixtures.h"
#include "ui/engine/console_capture.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/views/panels/audio_list_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace tessaly;

namespace {

double threadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 400;
    const double seconds = argc > 2 ? std::max(4.0, atof(argv[2])) : 25;
    ui::ConsoleCapture::shared().install(); // as the application does: every line is captured

    test::PanelWindow w;
    using P = test::FixturePiece;
    QList<P> pieces;
    for (double at = 0; at < seconds; at += 6)
        pieces << P{P::Tone, 5} << P{P::Silence, 1};
    const QString first = w.dir.filePath(QStringLiteral("Chapter 0001.mp3"));
    test::makeAudioFixture(first, pieces);
    QStringList paths{first};
    for (int i = 2; i <= files; ++i) {
        const QString path =
            w.dir.filePath(QStringLiteral("Chapter %1.mp3").arg(i, 4, 10, QChar('0')));
        QFile::copy(first, path);
        paths << path;
    }

    // A stall is the time between two ticks; the GUI thread's own CPU time in
    // it tells work on the thread from the thread waiting for a busy core.
    struct Stall {
        qint64 gapMs;
        double cpuMs;
        double atSeconds;
    };
    std::vector<Stall> stalls;
    qint64 longestGapMs = 0;
    qint64 ticks = 0;
    QElapsedTimer sinceTick;
    QElapsedTimer wall;
    double cpuAtTick = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const double cpu = threadCpuSeconds();
        longestGapMs = std::max(longestGapMs, gap);
        if (gap > 50)
            stalls.push_back({gap, (cpu - cpuAtTick) * 1000, wall.elapsed() / 1000.0});
        cpuAtTick = cpu;
        ++ticks;
    });

    auto done = [&] {
        return w.workspace->library().audioFiles().size() == files && !w.workspace->isAnalysing() &&
               w.workspace->analysis().pendingAnalysisFileIds().isEmpty();
    };
    w.dialog.answer = paths;
    wall.start();
    sinceTick.start();
    cpuAtTick = threadCpuSeconds();
    tick.start();
    const double cpuBefore = threadCpuSeconds();
    QTest::mouseClick(w.assembly->audioPanel()->importButton(), Qt::LeftButton);
    const bool finished = QTest::qWaitFor(done, 60 * 60 * 1000);
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double elapsed = wall.elapsed() / 1000.0;
    tick.stop();

    std::printf("files %d of %.0f s%s\n", files, seconds, finished ? "" : " (not finished)");
    std::printf("analysis wall time   %8.1f s\n", elapsed);
    std::printf("GUI thread CPU time  %8.2f s  (%.1f %% of one core)\n", cpu,
                elapsed > 0 ? 100.0 * cpu / elapsed : 0.0);
    std::printf("longest timer stall  %8lld ms  (%lld ticks of 16 ms)\n",
                static_cast<long long>(longestGapMs), static_cast<long long>(ticks));
    std::sort(stalls.begin(), stalls.end(),
              [](const Stall& a, const Stall& b) { return a.gapMs > b.gapMs; });
    std::printf("stalls over 50 ms    %8zu\n", stalls.size());
    for (size_t i = 0; i < std::min<size_t>(stalls.size(), 5); ++i)
        std::printf("  %5lld ms at %7.1f s, GUI thread busy %6.1f ms of it\n",
                    static_cast<long long>(stalls[i].gapMs), stalls[i].atSeconds, stalls[i].cpuMs);
    return finished ? 0 : 1;
}
