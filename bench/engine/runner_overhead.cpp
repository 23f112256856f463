// Measures what the FFmpeg runner costs on a long run: the same FFmpeg
// command is run directly (QProcess, wait, read everything at the end) and
// through the runner inside a job, whose output is streamed, split into lines,
// logged and captured. Runs alternate; medians of wall time and of the CPU
// time Tessaly's own process spent are printed.
//
//   engine_bench [minutes=30] [rounds=5] 2>/dev/null
#include "backend/src/app_state.h"
#include "backend/src/commands.h"
#include "core/app_paths.h"
#include "core/command_bridge.h"
#include "ui/engine/console_capture.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_kind_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// Adds user and system time. Seconds and microseconds are summed separately, so 1 s 600000 µs user
// plus 0 s 700000 µs system gives 1 + 1.3 = 2.3 s.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds() {
    return cpuSeconds(RUSAGE_SELF);
}
double ffmpegCpuSeconds() {
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, so the difference
    // taken around a run counts FFmpeg once it has been reaped.
    return cpuSeconds(RUSAGE_CHILDREN);
}

struct Sample {
    double wall = 0;
    double cpu = 0;
    double ffmpegCpu = 0;
    qsizetype outputChars = 0;
};

// Takes a copy to sort. For an even count it returns the upper middle value: with 4 values, index
// 2.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// All output is read only after the process ends; waitForFinished(-1) waits without a time limit.
// outputChars counts the UTF-16 characters of both streams together.
Sample runDirect(const QStringList& args) {
    const double cpu = selfCpuSeconds();
    const double child = ffmpegCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(app_paths::bundledFfmpegPath(), args);
    process.waitForFinished(-1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    return {timer.nsecsElapsed() / 1e9, selfCpuSeconds() - cpu, ffmpegCpuSeconds() - child,
            out.size() + err.size()};
}

// The coroutine returns the text size as a qsizetype inside std::any. The any_cast below must name
// exactly that type.
QCoro::Task<std::any> analysisBody(FfmpegRunner* runner, QStringList args, JobContext context) {
    QCoro::Task<ProcessResult> run = runner->runExpectingSuccess(args, context.execution);
    ProcessResult result = co_await run;
    co_return result.combinedText().size();
}

// A local event loop runs until the success or failure callback quits it. The by-reference
// captures therefore stay valid while they are used, and chars stays 0 when the run fails.
Sample runThroughRunner(JobKindRunner& kind, FfmpegRunner& runner, const QStringList& args) {
    const double cpu = selfCpuSeconds();
    const double child = ffmpegCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    qsizetype chars = 0;
    kind.run([&runner, args](JobContext context) {
            return analysisBody(&runner, args, std::move(context));
        })
        .then(
            [&](std::any value) {
                chars = std::any_cast<qsizetype>(value);
                loop.quit();
            },
            [&](const std::exception& error) {
                std::fprintf(stdout, "run failed: %s\n", error.what());
                loop.quit();
            });
    loop.exec();
    return {timer.nsecsElapsed() / 1e9, selfCpuSeconds() - cpu, ffmpegCpuSeconds() - child, chars};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi yields 0 for non-numeric text.
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 30;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    // The capture keeps logged lines in its buffer, whose size is printed at the end. The callback
    // given to it does nothing with each line.
    ConsoleCapture capture;
    capture.install([](LogLevel, const QString&) {});
    CommandBridge bridge;
    backend::register_backend_commands(bridge, backend::AppCliState{});
    FfmpegRunner runner(bridge);
    JobScheduler scheduler;
    JobRunners runners(scheduler);

    // A tone switched off every other second: one pause per two seconds, so
    // silencedetect prints two lines per pause besides the progress lines.
    const QString source = QStringLiteral("aevalsrc=exprs='sin(2*PI*440*t)*lt(mod(t\\,2)\\,1)'"
                                          ":sample_rate=44100:duration=%1")
                               .arg(minutes * 60);
    // -nostdin keeps FFmpeg from reading the terminal. The lavfi source generates the audio, and
    // the null muxer discards the result, so only silencedetect's and the progress output remain.
    // For example, 30 minutes gives 1800 s and so 900 pauses.
    const QStringList args = {
        "-nostdin", "-hide_banner", "-f",  "lavfi",
        "-i",       source,         "-af", "silencedetect=noise=-30dB:duration=0.5",
        "-f",       "null",         "-"};

    std::vector<double> directWall, directCpu, runnerWall, runnerCpu, directFfmpeg, runnerFfmpeg;
    qsizetype directChars = 0, runnerChars = 0;
    // Direct and runner runs alternate within each round, so a change in machine load over time
    // affects both sides alike.
    for (int round = 0; round < rounds; ++round) {
        const Sample direct = runDirect(args);
        const Sample viaRunner = runThroughRunner(runners.analysisSilence, runner, args);
        directWall.push_back(direct.wall);
        directCpu.push_back(direct.cpu);
        runnerWall.push_back(viaRunner.wall);
        runnerCpu.push_back(viaRunner.cpu);
        directFfmpeg.push_back(direct.ffmpegCpu);
        runnerFfmpeg.push_back(viaRunner.ffmpegCpu);
        // The counts are overwritten in every round, so the last round's values are the ones
        // printed.
        directChars = direct.outputChars;
        runnerChars = viaRunner.outputChars;
        std::printf("round %d: direct %.3f s, runner %.3f s\n", round + 1, direct.wall,
                    viaRunner.wall);
    }
    const double dw = median(directWall), rw = median(runnerWall);
    std::printf("silencedetect on %d min of generated audio, %d rounds (medians)\n", minutes,
                rounds);
    std::printf("  direct QProcess : wall %.3f s, FFmpeg CPU %.3f s, Tessaly CPU %.3f s, "
                "output %lld chars\n",
                dw, median(directFfmpeg), median(directCpu), static_cast<long long>(directChars));
    std::printf("  runner in a job : wall %.3f s, FFmpeg CPU %.3f s, Tessaly CPU %.3f s, "
                "output %lld chars, %d lines captured\n",
                rw, median(runnerFfmpeg), median(runnerCpu), static_cast<long long>(runnerChars),
                capture.buffer().size());
    // On a busy machine wall time is noisy; the CPU Tessaly spends beside
    // FFmpeg is the runner's real cost.
    std::printf("  wall-time difference: %+.2f %%\n", (rw - dw) / dw * 100.0);
    // For example, with runner CPU 0.9 s, direct CPU 0.3 s and FFmpeg CPU 12 s, this prints +5.00
    // %.
    std::printf("  runner CPU beyond direct, as share of FFmpeg CPU: %+.2f %%\n",
                (median(runnerCpu) - median(directCpu)) / median(runnerFfmpeg) * 100.0);
    return 0;
}
