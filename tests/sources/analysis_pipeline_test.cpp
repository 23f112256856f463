/*
 * Tests the analysis pipeline through a harness whose jobs run FFmpeg on the scheduler. Each
 * import queues one duration job per file and then one silence job per file. Results land in the
 * audio library entries, and readiness sums up what is pending, failed and succeeded. Each test
 * drives the pipeline with imports, detection-setting changes, cancels or clears, lets the harness
 * settle, and then checks the recorded job kinds and counts, the entries, the readiness reasons
 * and the log lines. The last test checks computeAnalysisReadiness directly, as a table of cases.
 */
#include "tests/sources/pipeline_harness.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {
namespace {

using namespace pipeline_test;
using test::FixturePiece;
using test::runTask;
using namespace std::chrono_literals;

TEST(AnalysisPipeline, AnalysesImportsInOrderAndRecordsFailures) {
    PipelineHarness h;
    QByteArray flac;
    {
        // The first 3000 bytes of a valid FLAC fixture make the truncated file used below; the
        // inner scope closes the QFile before the copy is written.
        QFile whole(test::fixturePath("pipeline.flac", kTwoPauses));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        flac = whole.read(3000);
    }
    // A text file renamed .mp3, a truncated FLAC and an empty file.
    const QStringList bad{test::writeBytes("broken.mp3", "ID3 but then only text\n"),
                          test::writeBytes("cut.flac", flac), test::writeBytes("nothing.wav", {})};
    // The capture exists before the import, so it sees every line the jobs log, including the
    // errors counted below.
    test::LogCapture log;
    // The good file is entry 0 and the three bad ones are entries 1 to 3, matching the entry(i)
    // lookups below.
    h.import(QStringList{goodFile()} + bad);
    // The volume is measured in the silence job's decode: no volume jobs.
    EXPECT_EQ(h.kinds(), QStringList({"duration", "duration", "duration", "duration", "silence",
                                      "silence", "silence", "silence"}));
    // Right after import nothing has finished, so all four files are pending for both duration and
    // silence.
    EXPECT_EQ(h.pipeline.pendingAnalysisFileIds().size(), 4);
    EXPECT_EQ(h.pipeline.pendingSilenceFileIds().size(), 4);
    EXPECT_TRUE(h.pipeline.requiredAnalysisReadiness().pending);
    ASSERT_TRUE(h.settle());

    // Every check from here reads the results only after the harness has settled.
    const AudioFileEntry good = h.entry(0);
    ASSERT_TRUE(good.duration.has_value());
    EXPECT_NEAR(*good.duration, 7.5, 0.01);
    EXPECT_EQ(good.codecName, "pcm_s16le");
    ASSERT_EQ(good.silenceIntervals.size(), 2);
    EXPECT_NEAR(good.silenceIntervals[1].start, 5.0, 0.01);
    EXPECT_TRUE(good.meanVolume && good.maxVolume);
    EXPECT_TRUE(good.analysisFailureKinds.isEmpty());

    for (int i = 1; i <= 3; ++i) {
        const AudioFileEntry broken = h.entry(i);
        // A broken file records duration and silence as failed, but not volume, even though a
        // volume job ran for it and failed too.
        EXPECT_EQ(broken.analysisFailureKinds, (QSet<QString>{"duration", "silence"}))
            << broken.path.toStdString();
        EXPECT_FALSE(broken.duration || broken.meanVolume || broken.maxVolume);
        EXPECT_TRUE(broken.silenceIntervals.isEmpty());
    }

    EXPECT_TRUE(h.pipeline.pendingAnalysisFileIds().isEmpty());
    const AnalysisReadiness readiness = h.pipeline.getLatestRequiredAnalysisReadiness();
    // One failed file makes the whole list report failure, even though the good file succeeded.
    EXPECT_EQ(readiness, (AnalysisReadiness{false, true, false}));
    EXPECT_EQ(analysisReadinessReason(readiness), "analysis_failed");
    // Every FFmpeg line was logged with its job's tag; the failures as errors.
    EXPECT_FALSE(
        log.at(LogLevel::Info).filter("[job:background] [analysis.silence] [job-").isEmpty());
    for (const QString& path : bad)
        EXPECT_EQ(
            log.at(LogLevel::Error).filter("Error running duration detection for " + path).size(),
            1);
    // One silencedetect error for each of the three bad files; the good file adds none.
    EXPECT_EQ(log.at(LogLevel::Error).filter("Error running silencedetect: ").size(), 3);
    // Where that decode failed, a volume job of its own tried again and said why.
    EXPECT_EQ(h.count("volume"), 3);
    EXPECT_EQ(log.at(LogLevel::Error).filter("Error running volumedetect: ").size(), 3);

    // A failed duration is final: a later import analyses only the new file.
    h.import({goodFile()});
    ASSERT_TRUE(h.settle());
    // Counts add up over both imports: four duration jobs before plus one for the new file makes
    // five, so the bad files were not tried again.
    EXPECT_EQ(h.count("duration"), 5);
    EXPECT_EQ(h.count("silence"), 5);
}

TEST(AnalysisPipeline, SettingsChangeDiscardsPausesAndAnalysesAgain) {
    PipelineHarness h;
    h.import({goodFile(), copyOf(goodFile(), "second.wav")});
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.entry(0).silenceIntervals.size(), 2);
    EXPECT_EQ(analysisReadinessReason(h.pipeline.requiredAnalysisReadiness()), std::nullopt);

    // The spy is attached before the change, so it also catches a change signal sent
    // synchronously.
    QSignalSpy changed(&h.pipeline, &AnalysisPipeline::changed);
    h.pipeline.setDetectionConfig({-40, 1.2});
    EXPECT_GE(changed.count(), 1);
    // At once: no interval of the old settings survives, readiness is pending.
    EXPECT_TRUE(h.entry(0).silenceIntervals.isEmpty());
    EXPECT_FALSE(h.entry(1).trailingSilenceDurationSeconds.has_value());
    EXPECT_EQ(analysisReadinessReason(h.pipeline.requiredAnalysisReadiness()), "analysis_running");
    EXPECT_EQ(h.pipeline.appliedConfig(), (DetectionConfig{-40, 1.2}));
    ASSERT_TRUE(h.settle());

    EXPECT_EQ(h.entry(0).silenceIntervals.size(), 1);
    EXPECT_EQ(h.entry(1).silenceIntervals.size(), 1);
    // Only the pauses were analysed again.
    EXPECT_EQ(h.count("duration"), 2);
    EXPECT_EQ(h.count("volume"), 0);
    EXPECT_EQ(h.count("silence"), 4);
    EXPECT_EQ(h.pipeline.silenceAttempt(h.entry(0).id)->detectionConfig,
              (DetectionConfig{-40, 1.2}));
    EXPECT_EQ(h.pipeline.requiredAnalysisReadiness(), (AnalysisReadiness{false, false, true}));

    // An update nobody can see in the sets or the readiness is not announced.
    changed.clear();
    // A volume change alters neither the pending sets nor the readiness, so no changed signal may
    // follow.
    h.library.updateAudioFile(h.entry(0).id, [](AudioFileEntry e) {
        e.meanVolume = -30;
        return e;
    });
    EXPECT_EQ(changed.count(), 0);
}

TEST(AnalysisPipeline, SettingsChangeWhileASilenceJobRunsDropsItsResult) {
    PipelineHarness h;
    const QString path = goodFile();
    h.import({path});
    // Waiting until the silence job is running makes the settings change below land in the middle
    // of that job.
    const bool running =
        QTest::qWaitFor([&] { return h.kinds(JobStatus::Running).contains("silence"); }, 30000);
    ASSERT_TRUE(running);
    h.pipeline.setDetectionConfig({-35, 1.2});
    // The running job is still pending under the old settings: not queued again yet.
    EXPECT_EQ(h.count("silence"), 1);
    ASSERT_TRUE(h.settle());
    // Its result (two pauses) was discarded; the new job found one.
    EXPECT_EQ(h.count("silence"), 2);
    EXPECT_EQ(h.entry(0).silenceIntervals.size(), 1);
    EXPECT_TRUE(h.entry(0).analysisFailureKinds.isEmpty());
    EXPECT_EQ(h.pipeline.requiredAnalysisReadiness(), (AnalysisReadiness{false, false, true}));
}

TEST(AnalysisPipeline, ClearingTheListCancelsEverythingAndIgnoresLateResults) {
    PipelineHarness h;
    h.import({goodFile(), copyOf(goodFile(), "c2.wav"), copyOf(goodFile(), "c3.wav")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.kinds(JobStatus::Running).isEmpty(); }, 10000));
    // The generation is saved so the test can show that cancelling and clearing raise it, which is
    // how late results are ignored.
    const quint64 generation = h.pipeline.generation();

    h.pipeline.cancelAllAnalysisJobs();
    h.library.clearAudioLibrary();
    EXPECT_GT(h.pipeline.generation(), generation);
    EXPECT_FALSE(h.analysisActive());
    EXPECT_TRUE(h.pipeline.pendingAnalysisFileIds().isEmpty());
    EXPECT_TRUE(h.pipeline.pendingSilenceFileIds().isEmpty());

    // Let the killed FFmpeg runs and any late completions arrive.
    QTest::qWait(1500);
    EXPECT_TRUE(h.library.audioFiles().isEmpty());
    EXPECT_FALSE(h.analysisActive());
    // Three files with two jobs each give six jobs, and all must reach a final state. At least
    // five must be cancelled, since the test lets one job finish before the cancel.
    EXPECT_EQ(h.kinds(JobStatus::Succeeded).size() + h.kinds(JobStatus::Failed).size() +
                  h.kinds(JobStatus::Cancelled).size(),
              6);
    EXPECT_GE(h.kinds(JobStatus::Cancelled).size(), 5);
    // An empty list reads as succeeded, as in the "empty list is ready" table case.
    EXPECT_EQ(h.pipeline.requiredAnalysisReadiness(), (AnalysisReadiness{false, false, true}));

    // A new import after the clear starts over normally.
    h.import({goodFile()});
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.entry(0).silenceIntervals.size(), 2);
    EXPECT_TRUE(h.pipeline.requiredAnalysisReadiness().succeeded);
}

// Holds the background queue back the way an export does.
QCoro::Task<std::any> holdQueue(std::shared_ptr<bool> release) {
    // Polls every 10 ms until the shared flag flips; the shared_ptr keeps the flag alive for as
    // long as the coroutine holds it.
    while (!*release)
        co_await QCoro::sleepFor(10ms);
    co_return std::any{};
}

TEST(AnalysisPipeline, FailedSilenceStaysFailedUntilTheSettingsChange) {
    PipelineHarness h;
    const QString path = copyOf(goodFile(), "changing.wav");
    h.import({path});
    auto release = std::make_shared<bool>(false);
    // The Blocking job holds the background queue, so the silence job waits here until release is
    // set. By then the file has been replaced with text.
    h.scheduler.enqueueJob({"export.tracks", JobQueue::Blocking, ReplacePolicy::ReplaceKind,
                            [release](JobContext) { return holdQueue(release); }});
    // The duration job was already running; the silence job waits behind the export.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.entry(0).duration.has_value(); }, 30000));
    EXPECT_FALSE(h.kinds(JobStatus::Running).contains("silence"));
    // The file is rewritten before the release, so the waiting silence job decodes text and fails
    // while the duration result stays good.
    test::writeBytes("changing.wav", "the file was replaced by text");
    *release = true;
    ASSERT_TRUE(h.settle());

    EXPECT_EQ(h.entry(0).analysisFailureKinds, QSet<QString>{"silence"});
    EXPECT_EQ(analysisReadinessReason(h.pipeline.requiredAnalysisReadiness()), "analysis_failed");
    // Further list changes do not repeat the attempt under the same settings.
    h.library.updateAudioFile(h.entry(0).id, [](AudioFileEntry e) {
        e.meanVolume = -20;
        return e;
    });
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.count("silence"), 1);

    // The good audio is restored before the settings change, so the new attempt can succeed and
    // clear the failure.
    copyOf(goodFile(), "changing.wav");
    h.pipeline.setDetectionConfig({-30, 0.5});
    // Failed stays reported while the new attempt runs.
    EXPECT_TRUE(h.pipeline.requiredAnalysisReadiness().failed);
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.entry(0).analysisFailureKinds.isEmpty());
    EXPECT_EQ(h.entry(0).silenceIntervals.size(), 2);
    EXPECT_EQ(analysisReadinessReason(h.pipeline.requiredAnalysisReadiness()), std::nullopt);
}

TEST(AnalysisPipeline, CancelledSilenceJobIsSilentAndRepeatedOnlyAfterASettingsChange) {
    PipelineHarness h;
    h.import({goodFile()});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return h.kinds(JobStatus::Running).contains("silence"); }, 30000));
    QString jobId;
    // Finds the silence job's id by its kind; if several match, the last one listed wins.
    for (const auto& job : h.scheduler.listJobs()) {
        if (job.kind == "analysis.silence")
            jobId = job.id;
    }
    test::LogCapture log;
    // A cancel by id counts as neither a failure nor a warning, so the entry gains no failure kind
    // and nothing is logged.
    ASSERT_TRUE(h.scheduler.cancelJob(jobId));
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.pipeline.silenceAttempt(h.entry(0).id)->status, AttemptStatus::Cancelled);
    EXPECT_TRUE(h.entry(0).analysisFailureKinds.isEmpty());
    EXPECT_TRUE(h.entry(0).silenceIntervals.isEmpty());
    EXPECT_TRUE(log.at(LogLevel::Error).isEmpty());
    EXPECT_TRUE(log.at(LogLevel::Warn).isEmpty());
    // A cancelled attempt is not retried on its own; only the settings change below queues a
    // second silence job.
    EXPECT_EQ(h.count("silence"), 1);

    h.pipeline.setDetectionConfig({-36, 0.5});
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(h.count("silence"), 2);
    EXPECT_EQ(h.entry(0).silenceIntervals.size(), 2);
    EXPECT_TRUE(h.pipeline.requiredAnalysisReadiness().succeeded);
}

TEST(AnalysisPipeline, HundredFilesAreQueuedWithoutWaitingForFfmpeg) {
    PipelineHarness h;
    QStringList paths;
    // These paths do not exist. Import only schedules jobs, so it returns at once. The names are
    // zero-padded to three digits, such as book-007.mp3.
    for (int i = 0; i < 100; ++i)
        paths << QStringLiteral("/library/book-%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    const auto imported = h.import(paths);
    ASSERT_EQ(imported.size(), 100);
    // Scheduled, not run: at most the first job has started.
    EXPECT_LE(h.kinds(JobStatus::Running).size(), 1);
    EXPECT_EQ(h.kinds(JobStatus::Succeeded).size() + h.kinds(JobStatus::Failed).size(), 0);
    const QStringList kinds = h.kinds();
    // There are 200 jobs: every duration job is queued before any silence job, in import order.
    ASSERT_EQ(kinds.size(), 200);
    EXPECT_EQ(kinds.mid(0, 100), QStringList(100, "duration"));
    EXPECT_EQ(kinds.mid(100, 100), QStringList(100, "silence"));
    EXPECT_EQ(h.pipeline.pendingAnalysisFileIds().size(), 100);
    // Cancelling and clearing keep jobs on the missing files from running after the test.
    h.pipeline.cancelAllAnalysisJobs();
    h.library.clearAudioLibrary();
    EXPECT_FALSE(h.analysisActive());
}

TEST(AnalysisReadiness, StatusesAndReasons) {
    AudioFileEntry done;
    done.id = "a";
    done.duration = 3;
    AudioFileEntry noDuration = done;
    noDuration.id = "b";
    noDuration.duration.reset();
    AudioFileEntry failed = done;
    failed.id = "c";
    failed.analysisFailureKinds = {"silence"};
    const DetectionConfig config;
    // Attempts for a and b succeeded and the attempt for c failed, all under the default settings
    // used by most cases.
    const QHash<QString, SilenceAttempt> attempts{{"a", {config, AttemptStatus::Succeeded}},
                                                  {"b", {config, AttemptStatus::Succeeded}},
                                                  {"c", {config, AttemptStatus::Failed}}};
    struct Case {
        const char* name;
        QList<AudioFileEntry> files;
        QSet<QString> pendingDuration;
        QSet<QString> pendingSilence;
        DetectionConfig config;
        std::optional<QString> reason;
    };
    const QList<Case> cases{
        {"empty list is ready", {}, {}, {}, config, std::nullopt},
        {"all done", {done}, {}, {}, config, std::nullopt},
        {"silence job pending", {done}, {}, {"a"}, config, "analysis_running"},
        {"attempt under other settings", {done}, {}, {}, {-40, 0.5}, "analysis_running"},
        {"failure while another file runs", {done, failed}, {"a"}, {}, config, "analysis_running"},
        {"failure", {done, failed}, {}, {}, config, "analysis_failed"},
        {"duration missing without a job", {noDuration}, {}, {}, config, "analysis_running"},
    };
    for (const Case& c : cases) {
        const auto readiness = computeAnalysisReadiness(c.files, c.pendingDuration,
                                                        c.pendingSilence, attempts, c.config);
        EXPECT_EQ(analysisReadinessReason(readiness), c.reason) << c.name;
    }
    // With all three flags false the reason falls through to analysis_incomplete.
    EXPECT_EQ(analysisReadinessReason({false, false, false}), "analysis_incomplete");
}

} // namespace
} // namespace tessaly::ui
