// Benchmark (not a test): plans a long book in both modes and prints the time
// per plan for growing sizes, so the cost per pause can be compared across
// sizes. Run: build*/bin/planning_bench
#include "ui/planning/track_planner.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace tessaly::ui;

namespace {

// `files` files of equal length making up `hours`, with `pauses` pauses spread
// over them, each file with short leading and trailing silences.
QList<AudioFileEntry> book(int files, double hours, int pauses) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> pauseLength(0.3, 2.5);
    const double fileSeconds = hours * 3600 / files;
    const int perFile = pauses / files;
    QList<AudioFileEntry> entries;
    for (int f = 0; f < files; ++f) {
        AudioFileEntry entry;
        entry.id = QStringLiteral("audio-import-%1").arg(f + 1);
        entry.path = QStringLiteral("/books/long/part-%1.mp3").arg(f + 1, 3, 10, QLatin1Char('0'));
        entry.duration = fileSeconds;
        entry.leadingSilenceDurationSeconds = 0.2;
        entry.trailingSilenceDurationSeconds = 0.4;
        for (int p = 0; p < perFile; ++p) {
            const double start = (p + 0.5) * fileSeconds / perFile;
            const double length = pauseLength(random);
            entry.silenceIntervals.append({start, start + length, length});
        }
        entries.append(entry);
    }
    return entries;
}

double millisecondsPerPlan(const TrackPlanInput& input, int* trackCount) {
    int rounds = 0;
    QElapsedTimer timer;
    timer.start();
    do {
        *trackCount = int(planTracks(input).tracks.size());
        ++rounds;
    } while (timer.elapsed() < 500 || rounds < 5);
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char** argv) {
    // "planning_bench SCALE MODE" plans one size 50 times (for perf stat).
    if (argc == 3) {
        const double scale = std::atof(argv[1]);
        TrackPlanInput input;
        input.files = book(int(400 * scale), 40 * scale, int(20000 * scale));
        input.deriveTracksSeparatelyForEachFile = std::string(argv[2]) == "each";
        size_t tracks = 0;
        for (int i = 0; i < 50; ++i)
            tracks += size_t(planTracks(input).tracks.size());
        std::printf("%zu\n", tracks);
        return 0;
    }
    std::printf("%8s %8s %10s %-22s %8s %12s %14s\n", "files", "hours", "pauses", "mode", "tracks",
                "ms/plan", "us/1000 pauses");
    const double scales[] = {0.25, 0.5, 1, 2, 4};
    for (double scale : scales) {
        const int files = int(400 * scale);
        const int pauses = int(20000 * scale);
        const double hours = 40 * scale;
        for (bool separate : {true, false}) {
            TrackPlanInput input;
            input.files = book(files, hours, pauses);
            input.title = QStringLiteral("A Long Book");
            input.deriveTracksSeparatelyForEachFile = separate;
            int tracks = 0;
            const double ms = millisecondsPerPlan(input, &tracks);
            std::printf("%8d %8.0f %10d %-22s %8d %12.3f %14.1f\n", files, hours, pauses,
                        separate ? "each file" : "spanning files", tracks, ms,
                        ms * 1000 / (pauses / 1000.0));
        }
    }
    return 0;
}
