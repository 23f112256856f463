/*
 * Tests FfmpegRunner, which runs the bundled FFmpeg or, when the backend reports an --ffmpeg-path
 * override, an external program through a wrapper script, and returns a ProcessResult with the
 * exit code or signal and the decoded output. Most tests point the override at a small shell
 * script written by bridgeForStandIn, so arguments, exit codes, split characters, bursts, failing
 * handlers and cancellation can be checked exactly. Others run the bundled FFmpeg, and one calls
 * the ffmpeg found on PATH to make a video file. runTask drives each coroutine to its end, and
 * cancellation tests check through processAlive and killAllRunningProcesses that nothing keeps
 * running.
 */
#include "tests/engine/engine_test_support.h"
#include "tests/support/run_task.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/process_run.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::bridgeForStandIn;
using tessaly::test::makeBridge;
using tessaly::test::processAlive;
using tessaly::test::pumpUntil;
using tessaly::test::runTask;

namespace {

// Turns a thrown Failure into its message, or "<no failure>" when the task completes, so failures
// compare as text; other exception types pass through.
QString failureOf(QCoro::Task<ProcessResult> task) {
    try {
        runTask(std::move(task));
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

// Collects what the handlers receive.
struct Pieces {
    // Each handler call appends one piece, so the lists keep how output was split as well as its
    // text. The handlers capture this, so Pieces must outlive the run.
    QStringList out;
    QStringList err;
    ExecutionOptions options() {
        ExecutionOptions options;
        options.onStdout = [this](const QString& piece) { out.append(piece); };
        options.onStderr = [this](const QString& piece) { err.append(piece); };
        return options;
    }
};

} // namespace

TEST(FfmpegRunner, RunsTheBundledFfmpegAndStreamsItsOutputCompletely) {
    // With no override, the source is "internal" and the path is the bundled binary.
    auto bridge = makeBridge(std::nullopt);
    FfmpegRunner runner(*bridge);
    EXPECT_EQ(runTask(runner.ffmpegSource()), "internal");
    EXPECT_EQ(runTask(runner.executablePath()), app_paths::bundledFfmpegPath());

    Pieces pieces;
    // The lavfi sine source needs no input file, and volumedetect writes mean_volume to stderr.
    const QStringList args = {
        "-hide_banner", "-f",           "lavfi", "-i",   "sine=frequency=440:duration=2",
        "-af",          "volumedetect", "-f",    "null", "-"};
    const ProcessResult result = runTask(runner.runExpectingSuccess(args, pieces.options()));
    EXPECT_EQ(result.code, 0);
    EXPECT_FALSE(result.signal.has_value());
    EXPECT_TRUE(result.stderrText.contains("mean_volume:")) << result.stderrText.toStdString();
    // The handlers saw the whole text, in order, in coalesced pieces.
    EXPECT_EQ(pieces.err.join(QString()), result.stderrText);
    EXPECT_EQ(pieces.out.join(QString()), result.stdoutText);
    // combinedText is stderr alone when stdout is empty; otherwise it is stdout, a newline, then
    // stderr.
    EXPECT_EQ(result.combinedText(), result.stdoutText.isEmpty()
                                         ? result.stderrText
                                         : result.stdoutText + "\n" + result.stderrText);
}

TEST(FfmpegRunner, ArgumentsReachTheProgramVerbatimWithOneNoStdinFirst) {
    QTemporaryDir dir;
    // The script prints each argument on its own line, so stdout lists exactly what the program
    // received.
    auto bridge = bridgeForStandIn(dir, "printf '%s\\n' \"$@\"\n");
    FfmpegRunner runner(*bridge);
    EXPECT_EQ(runTask(runner.ffmpegSource()), "external");

    // Spaces, shell metacharacters, quotes and a non-ASCII letter must arrive unchanged, with
    // -nostdin put first.
    const QStringList tricky = {"a b", "$HOME", "*;echo injected", "'quoted'", "ü"};
    ProcessResult result = runTask(runner.run(tricky));
    EXPECT_EQ(result.stdoutText.split('\n', Qt::SkipEmptyParts), QStringList{"-nostdin"} + tricky);

    // A list that already has it (anywhere) gets no second one.
    const QStringList withFlag = {"-y", "-nostdin", "x"};
    result = runTask(runner.run(withFlag));
    EXPECT_EQ(result.stdoutText.split('\n', Qt::SkipEmptyParts), withFlag);
}

TEST(FfmpegRunner, ABlankOrFailedOverrideMeansTheBundledFfmpeg) {
    // A null override and one of only blanks both count as none.
    for (const QString& blank : {QString(), QStringLiteral("   \t")}) {
        auto bridge = makeBridge(blank);
        FfmpegRunner runner(*bridge);
        EXPECT_EQ(runTask(runner.ffmpegSource()), "internal");
        const QStringList version = {"-version"};
        EXPECT_EQ(runTask(runner.run(version)).code, 0);
    }
    CommandBridge empty; // get_external_binary_overrides is missing: the query fails
    FfmpegRunner runner(empty);
    EXPECT_EQ(runTask(runner.ffmpegSource()), "internal");
}

TEST(FfmpegRunner, TheOverrideIsAskedOnce) {
    QTemporaryDir dir;
    auto bridge = bridgeForStandIn(dir, "exit 0\n");
    int asked = 0;
    // Replaces the override command with one that counts its calls and reports the script's path.
    bridge->registerCommand({QStringLiteral("get_external_binary_overrides"),
                             {},
                             CommandThread::Main,
                             [&asked, &dir](const QJsonObject&) {
                                 ++asked;
                                 QJsonObject reply;
                                 reply.insert("ffmpegPath", dir.filePath("stand-in.sh"));
                                 return CommandReply::ok(reply);
                             }});
    FfmpegRunner runner(*bridge);
    // Two runs started together share the one answer.
    QCoro::Task<ProcessResult> first = runner.run({});
    QCoro::Task<ProcessResult> second = runner.run({});
    EXPECT_EQ(runTask(std::move(first)).code, 0);
    EXPECT_EQ(runTask(std::move(second)).code, 0);
    EXPECT_EQ(runTask(runner.ffmpegSource()), "external");
    EXPECT_EQ(asked, 1);
}

TEST(FfmpegRunner, ExitCodesAndTheirMessages) {
    struct Case {
        const char* script;
        int code;
        QString message;
    };
    // With no output the message ends after the code with a full stop. Stderr is trimmed and added
    // after a colon and newline, and when both streams have text, stdout comes first.
    const QList<Case> cases = {
        {"exit 1\n", 1, QStringLiteral("ffmpeg failed with code 1.")},
        {"echo '  Invalid argument  ' >&2\nexit 22\n", 22,
         QStringLiteral("ffmpeg failed with code 22:\nInvalid argument")},
        {"echo 'out line'\necho 'err line' >&2\nexit 3\n", 3,
         QStringLiteral("ffmpeg failed with code 3:\nout line\nerr line")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        QTemporaryDir dir;
        auto bridge = bridgeForStandIn(dir, c.script);
        FfmpegRunner runner(*bridge);
        const ProcessResult result = runTask(runner.run({}));
        EXPECT_EQ(result.code, c.code);
        EXPECT_FALSE(result.signal.has_value());
        EXPECT_EQ(FfmpegRunner::exitMessage(result), c.message);
        EXPECT_EQ(failureOf(runner.runExpectingSuccess({})), c.message);
    }
    // A result with a signal and no code names the signal, 9 as Killed, and adds any stderr on its
    // own line.
    ProcessResult killed;
    killed.signal = 9;
    EXPECT_EQ(FfmpegRunner::exitMessage(killed), "ffmpeg was stopped by signal 9 (Killed).");
    killed.stderrText = QStringLiteral("size=  4kB");
    EXPECT_EQ(FfmpegRunner::exitMessage(killed),
              "ffmpeg was stopped by signal 9 (Killed).\nsize=  4kB");
}

// Real FFmpeg failures give a short, specific reason instead of the banner,
// the build configuration and the stream listing.
TEST(FfmpegRunner, FailureMessagesAreShortAndSpecific) {
    // Three inputs FFmpeg cannot analyse: bytes that are not MP3 data, an empty file, and a video
    // with no audio track.
    QTemporaryDir dir;
    const QString random = dir.filePath(QStringLiteral("random.mp3"));
    QFile noise(random);
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        noise.putChar(char((i * 7919 + 13) % 251));
    noise.close();
    const QString empty = dir.filePath(QStringLiteral("empty.mp3"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString video = dir.filePath(QStringLiteral("video.mkv"));
    const QString videoArgs[] = {"-v", "quiet", "-f", "lavfi", "-i", "testsrc=d=1:s=64x48",
                                 "-y", video};
    // The video comes from the ffmpeg on PATH, so only the analysis goes through FfmpegRunner.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                QStringList(std::begin(videoArgs), std::end(videoArgs))),
              0);

    struct Case {
        QString input;
        QString reason; // the whole reason, or a part of it
    };
    const Case cases[] = {
        {random, QStringLiteral("Invalid")},
        {empty, QStringLiteral("file is empty")},
        {video, QStringLiteral("no audio stream")},
    };
    auto bridge = makeBridge(std::nullopt);
    FfmpegRunner runner(*bridge);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // Without -hide_banner, as the analysis passes run.
        const QStringList args = {"-i",           c.input, "-map", "0:a", "-af",
                                  "volumedetect", "-f",    "null", "-"};
        const QString message = failureOf(runner.runExpectingSuccess(args));
        EXPECT_TRUE(message.startsWith(QStringLiteral("ffmpeg failed with code")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // At most three newlines keeps the message to four lines, and none of the banner or
        // log-prefix fragments below may appear.
        EXPECT_LE(message.count(QLatin1Char('\n')), 3) << message.toStdString();
        for (const char* chatter : {"ffmpeg version", "configuration:", "libavcodec", " @ 0x"})
            EXPECT_FALSE(message.contains(QLatin1String(chatter))) << message.toStdString();
    }
}

TEST(FfmpegRunner, AMultiByteCharacterSplitAcrossWritesArrivesIntact) {
    QTemporaryDir dir;
    // "é" is C3 A9 and "🎧" F0 9F 8E A7: each is cut between two writes.
    auto bridge = bridgeForStandIn(
        dir, "printf 'caf\\303'; sleep 0.2; printf '\\251\\n'\n"
             "printf '\\360\\237' >&2; sleep 0.2; printf '\\216\\247 ok\\n' >&2\n");
    // The sleeps put the two halves of each character in separate reads; both the result and the
    // joined pieces must hold whole characters.
    FfmpegRunner runner(*bridge);
    Pieces pieces;
    const ProcessResult result = runTask(runner.run({}, pieces.options()));
    EXPECT_EQ(result.stdoutText, QStringLiteral("café\n"));
    EXPECT_EQ(result.stderrText, QStringLiteral("🎧 ok\n"));
    EXPECT_EQ(pieces.out.join(QString()), result.stdoutText);
    EXPECT_EQ(pieces.err.join(QString()), result.stderrText);
}

TEST(FfmpegRunner, ABurstOfOutputReachesTheHandlersInFewCoalescedPieces) {
    QTemporaryDir dir;
    // 20000 lines on each stream, written as fast as the shell can.
    auto bridge = bridgeForStandIn(dir, "seq 1 20000\nseq 1 20000 >&2\n");
    FfmpegRunner runner(*bridge);
    Pieces pieces;
    const ProcessResult result = runTask(runner.run({}, pieces.options()));
    QStringList numbers;
    for (int i = 1; i <= 20000; ++i)
        numbers.append(QString::number(i));
    const QString expected = numbers.join('\n') + '\n';
    EXPECT_EQ(result.stdoutText, expected);
    EXPECT_EQ(result.stderrText, expected);
    EXPECT_EQ(pieces.out.join(QString()), expected);
    EXPECT_EQ(pieces.err.join(QString()), expected);
    // Pieces are coalesced per event-loop turn, not handed over line by line.
    EXPECT_LT(pieces.out.size(), 200);
    EXPECT_LT(pieces.err.size(), 200);
}

TEST(FfmpegRunner, AFailingHandlerDoesNotBreakTheRun) {
    QTemporaryDir dir;
    auto bridge = bridgeForStandIn(dir, "echo one; sleep 0.1; echo two\n");
    FfmpegRunner runner(*bridge);
    ExecutionOptions options;
    int calls = 0;
    // Throws on every call. The run still finishes with all of stdout collected, and calls of at
    // least 1 shows the handler was reached.
    options.onStdout = [&calls](const QString&) {
        ++calls;
        throw Failure(QStringLiteral("handler broke"));
    };
    const ProcessResult result = runTask(runner.run({}, options));
    EXPECT_EQ(result.stdoutText, "one\ntwo\n");
    EXPECT_GE(calls, 1);
}

TEST(FfmpegRunner, ASignalSetBeforeTheStartStartsNothing) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    auto bridge = bridgeForStandIn(dir, QStringLiteral("touch '%1'\n").arg(marker).toUtf8());
    FfmpegRunner runner(*bridge);
    ExecutionOptions options;
    options.signal = std::make_shared<CancellationSignal>();
    // Set before run is called: the run fails with the abort message, and the missing marker file
    // shows the script never ran.
    options.signal->set();
    EXPECT_EQ(failureOf(runner.run({}, options)), "ffmpeg command aborted before start.");
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(FfmpegRunner, AMissingWrapperFailsNamingTheOverride) {
    // The override is reported but its wrapper was never written.
    backend::binary_overrides::remove_external_binary_wrappers();
    auto bridge = makeBridge(QStringLiteral("/nowhere/ffmpeg"));
    FfmpegRunner runner(*bridge);
    const QString text = failureOf(runner.run({}));
    EXPECT_EQ(text, "The FFmpeg given with --ffmpeg-path cannot be used: /nowhere/ffmpeg: no "
                    "wrapper script was written");
    EXPECT_EQ(killAllRunningProcesses(), 0);
}

TEST(FfmpegRunner, CancellingKillsTheProcessAndEverythingItStarted) {
    QTemporaryDir dir;
    // The stand-in starts a child of its own, then hangs until killed.
    auto bridge = bridgeForStandIn(dir, "sleep 600 &\necho \"$$ $!\"\nwait\n");
    FfmpegRunner runner(*bridge);
    ExecutionOptions options;
    options.signal = std::make_shared<CancellationSignal>();
    QStringList pids;
    auto signal = options.signal;
    // The first piece carries both pids, and setting the signal here cancels the run while both
    // processes are alive.
    options.onStdout = [&pids, signal](const QString& piece) {
        pids = piece.trimmed().split(' ');
        signal->set();
    };
    const ProcessResult result = runTask(runner.run({}, options));
    // A cancelled run has no exit code and reports signal 9, and both the shell and its sleep
    // child must then disappear.
    EXPECT_FALSE(result.code.has_value());
    EXPECT_EQ(result.signal, 9);
    ASSERT_EQ(pids.size(), 2);
    for (const QString& pid : pids)
        EXPECT_TRUE(pumpUntil([&]() { return !processAlive(pid.toLongLong()); }))
            << pid.toStdString();
}

TEST(FfmpegRunner, CancellingAJobKillsItsRealFfmpegRun) {
    auto bridge = makeBridge(std::nullopt);
    FfmpegRunner runner(*bridge);
    JobScheduler scheduler;
    JobRunners runners(scheduler);
    tessaly::test::LogCollector log;

    auto outcome = std::make_shared<std::optional<ProcessResult>>();
    // -re reads the ten-minute source in real time, so it runs until killed.
    QCoro::Task<std::any> job = runners.analysisSilence.run([&runner, outcome](JobContext context) {
        // State comes in as parameters, not captures, so it lives in the coroutine frame after the
        // outer lambda returns.
        return [](FfmpegRunner* runner, std::shared_ptr<std::optional<ProcessResult>> outcome,
                  JobContext context) -> QCoro::Task<std::any> {
            const QStringList args = {
                "-hide_banner", "-re",           "-f", "lavfi", "-i", "sine=duration=600",
                "-af",          "silencedetect", "-f", "null",  "-"};
            QCoro::Task<ProcessResult> run = runner->run(args, context.execution);
            *outcome = co_await run;
            co_return std::any{};
        }(&runner, outcome, std::move(context));
    });
    // Wait until FFmpeg has logged through the job's writer, then cancel.
    ASSERT_TRUE(pumpUntil([&]() { return !log.lines().isEmpty(); }));
    // FFmpeg's output is logged with the job's prefixes; the first job the scheduler creates is
    // "job-1".
    EXPECT_TRUE(
        log.lines().first().second.startsWith("[job:background] [analysis.silence] [job-1] "));
    // The job throws JobCancelledError, while the inner run still completes and records signal 9.
    EXPECT_EQ(scheduler.cancelJob("job-1"), true);
    EXPECT_THROW(runTask(std::move(job)), JobCancelledError);
    ASSERT_TRUE(pumpUntil([&]() { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->signal, 9);
    EXPECT_EQ(killAllRunningProcesses(), 0);
}

TEST(FfmpegRunner, KillAllEndsEveryRunningProcess) {
    QTemporaryDir dir;
    // exec turns the shell into sleep, so the script's one process is the one still running.
    auto bridge = bridgeForStandIn(dir, "echo started\nexec sleep 600\n");
    FfmpegRunner runner(*bridge);
    Pieces pieces;
    QCoro::Task<ProcessResult> run = runner.run({}, pieces.options());
    ASSERT_TRUE(pumpUntil([&]() { return !pieces.out.isEmpty(); }));
    // Returns how many processes it ended: here the single sleep, whose run then reports signal 9.
    EXPECT_EQ(killAllRunningProcesses(), 1);
    EXPECT_EQ(runTask(std::move(run)).signal, 9);
}

TEST(FfmpegRunner, QuittingTheApplicationLeavesNoFfmpegBehind) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    const QString standIn = dir.filePath("hang.sh");
    QFile script(standIn);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its pid to the file, prints a line, then turns into sleep.
    script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\necho running\nexec sleep 600\n")
                     .arg(pidFile)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The probe is a small Tessaly process that quits while the stand-in runs.
    QProcess probe;
    // engine_quit_probe must sit next to the test binary; it receives the script path and the pid
    // file, and must exit with 0 within 60 seconds.
    probe.start(QCoreApplication::applicationDirPath() + "/engine_quit_probe", {standIn, pidFile});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 standInPid = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(standInPid, 0);
    // Once the probe has quit, the process whose pid the script wrote must be gone.
    EXPECT_TRUE(pumpUntil([&]() { return !processAlive(standInPid); }));
}

TEST(FfmpegRunner, InputArgumentsReadOpusAsOgg) {
    // Only a file name ending in .opus, in any letter case, gets -f ogg before -i. A directory
    // named with .opus, a plain file named opus and .ogg files do not, and backslash paths are
    // handled as well.
    const QList<QPair<QString, QStringList>> cases = {
        {"/books/part1.opus", {"-f", "ogg", "-i", "/books/part1.opus"}},
        {"/books/PART1.OPUS", {"-f", "ogg", "-i", "/books/PART1.OPUS"}},
        {"C:\\books\\a.Opus", {"-f", "ogg", "-i", "C:\\books\\a.Opus"}},
        {"/books/part1.ogg", {"-i", "/books/part1.ogg"}},
        {"/books.opus/part1", {"-i", "/books.opus/part1"}},
        {"/books/opus", {"-i", "/books/opus"}},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(FfmpegRunner::inputArguments(path), expected) << path.toStdString();
}
