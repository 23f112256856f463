#include "tests/sources/pipeline_harness.h"
#include "ui/engine/job_views.h"

#include <QTimer>
#include <algorithm>

namespace tessaly::ui {
namespace {

using namespace pipeline_test;

// Several files at once, as on a machine with several cores.
struct ParallelHarness : PipelineHarness {
    explicit ParallelHarness(int jobs) {
        scheduler.setBackgroundConcurrency(jobs);
        pipeline.setParallelJobs(jobs);
    }
};

TEST(AnalysisPipeline, ParallelJobsKeepReadinessAndPendingSetsRight) {
    ParallelHarness h(3);
    int mostRunning = 0;
    bool activeWithoutPending = false;
    auto unsubscribe = h.scheduler.subscribe([&] {
        int running = 0;
        for (const JobRecord& job : activeJobsByQueue(h.scheduler).background)
            running += job.status == JobStatus::Running ? 1 : 0;
        mostRunning = std::max(mostRunning, running);
        // Whatever runs, the window must still see the analysis as running.
        if (hasActiveRequiredAnalysis(h.scheduler) &&
            !h.pipeline.requiredAnalysisReadiness().pending)
            activeWithoutPending = true;
    });
    QList<std::pair<int, bool>> states; // pending silence files, readiness pending
    QObject probe;
    QObject::connect(&h.pipeline, &AnalysisPipeline::changed, &probe, [&] {
        states.append({int(h.pipeline.pendingSilenceFileIds().size()),
                       h.pipeline.requiredAnalysisReadiness().pending});
    });
    h.import({goodFile(), copyOf(goodFile(), "p2.wav"), copyOf(goodFile(), "p3.wav")});
    ASSERT_TRUE(h.settle());
    unsubscribe();

    EXPECT_EQ(mostRunning, 3);
    EXPECT_FALSE(activeWithoutPending);
    // Some files were done while others were still analysed: still pending.
    EXPECT_TRUE(std::any_of(states.cbegin(), states.cend(), [](const auto& state) {
        return state.first > 0 && state.first < 3 && state.second;
    }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.entry(i).silenceIntervals.size(), 2) << i;
        EXPECT_TRUE(h.entry(i).meanVolume && h.entry(i).maxVolume) << i;
    }
    EXPECT_EQ(h.count("volume"), 0);
    EXPECT_EQ(h.pipeline.requiredAnalysisReadiness(), (AnalysisReadiness{false, false, true}));
    EXPECT_TRUE(h.pipeline.pendingAnalysisFileIds().isEmpty());
}

TEST(AnalysisPipeline, SettingsChangeDuringParallelJobsDropsTheirResults) {
    ParallelHarness h(3);
    bool changedSettings = false;
    // Change the settings as soon as two silence jobs run side by side (on
    // the next turn of the loop, while their FFmpeg runs are under way).
    auto unsubscribe = h.scheduler.subscribe([&] {
        if (changedSettings || h.kinds(JobStatus::Running).count("silence") < 2)
            return;
        changedSettings = true;
        QTimer::singleShot(0, &h.pipeline, [&h] { h.pipeline.setDetectionConfig({-35, 1.2}); });
    });
    h.import({goodFile(), copyOf(goodFile(), "q2.wav"), copyOf(goodFile(), "q3.wav")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedSettings; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.pipeline.latestConfig().silenceMinDurationSeconds > 1; }, 5000));
    unsubscribe();
    // No pause of the old settings is left, and the window shows analysis.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(h.entry(i).silenceIntervals.isEmpty()) << i;
    EXPECT_TRUE(h.pipeline.requiredAnalysisReadiness().pending);
    ASSERT_TRUE(h.settle());

    // The runs under the old settings ended after the change: their two
    // pauses were dropped and each file was analysed again (one pause).
    EXPECT_GE(h.count("silence"), 5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(h.entry(i).silenceIntervals.size(), 1);
        EXPECT_NEAR(h.entry(i).silenceIntervals[0].start, 5.0, 0.01);
        EXPECT_EQ(h.pipeline.silenceAttempt(h.entry(i).id)->detectionConfig,
                  (DetectionConfig{-35, 1.2}));
        // The volume does not depend on the settings: kept or measured again.
        EXPECT_TRUE(h.entry(i).meanVolume.has_value());
    }
    EXPECT_EQ(h.pipeline.requiredAnalysisReadiness(), (AnalysisReadiness{false, false, true}));
}

} // namespace
} // namespace tessaly::ui
