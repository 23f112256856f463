/*
 * Runs the analysis pipeline on a real job scheduler and real FFmpeg for the pipeline's tests.
 * PipelineHarness owns every piece and builds them in declaration order. import adds paths to the
 * library and hands the imported entries straight to the pipeline. settle polls until no analysis
 * job is active and no file is pending. kinds and count read job kinds back without their prefix.
 */
#pragma once

// The analysis pipeline on a real scheduler and real FFmpeg, for the
// pipeline's tests.
#include "tests/sources/sources_test_support.h"
#include "tests/support/run_task.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"

#include <QFile>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>

namespace tessaly::ui {

// Lets googletest print readiness values when a comparison fails.
inline void PrintTo(const AnalysisReadiness& r, std::ostream* os) {
    *os << "{pending " << r.pending << ", failed " << r.failed << ", succeeded " << r.succeeded
        << "}";
}

namespace pipeline_test {

using test::FixturePiece;
using test::runTask;
using namespace std::chrono_literals;

// Pauses of 1.0 s (at 2 s) and 1.5 s (at 5 s): a minimum of 0.5 s finds
// both, a minimum of 1.2 s only the second.
const QList<FixturePiece> kTwoPauses{{FixturePiece::Tone, 2.0},
                                     {FixturePiece::Silence, 1.0},
                                     {FixturePiece::Tone, 2.0},
                                     {FixturePiece::Silence, 1.5},
                                     {FixturePiece::Tone, 1.0}};

// The same fixture on every call; copyOf makes separate files with identical content under other
// names.
inline QString goodFile() {
    return test::fixturePath("pipeline.wav", kTwoPauses);
}

inline QString copyOf(const QString& source, const QString& name) {
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    return test::writeBytes(name, in.readAll());
}

struct PipelineHarness {
    JobScheduler scheduler;
    // Members are built in declaration order: runners need the scheduler, ffmpeg and library need
    // the bridge, and the pipeline needs all three. They are destroyed in reverse.
    JobRunners runners{scheduler};
    std::unique_ptr<CommandBridge> bridge = test::makeBackendBridge();
    FfmpegRunner ffmpeg{*bridge};
    AudioLibrary library{nullptr, audioImportFolderPreference(nullptr, bridge.get()), {}};
    AnalysisPipeline pipeline{library, ffmpeg, runners};

    ~PipelineHarness() {
        // Cancelled bodies may still wait for their FFmpeg process.
        scheduler.cancelAll();
        // Waits up to 20 s so that no body is still running when the members it uses are
        // destroyed.
        EXPECT_TRUE(QTest::qWaitFor([this] { return pipeline.bodiesInFlight() == 0; }, 20000));
    }

    AnalysisStarter starter() {
        return [this](const QList<AudioFileEntry>& imported, const QList<AudioFileEntry>& all) {
            pipeline.processImportedAudioFiles(imported, all);
        };
    }
    QList<AudioFileEntry> import(const QStringList& paths) {
        return runTask(library.handleAddAudioPaths(paths, starter()));
    }
    bool analysisActive() const {
        for (const auto& job : scheduler.listJobs()) {
            if (job.isActive() && job.kind.startsWith("analysis."))
                return true;
        }
        return false;
    }
    // Every job ended and its completion reached the pipeline.
    bool settle(int timeoutMs = 60000) {
        return QTest::qWaitFor(
            [this] { return !analysisActive() && pipeline.pendingAnalysisFileIds().isEmpty(); },
            timeoutMs);
    }
    QStringList kinds(std::optional<JobStatus> status = std::nullopt) const {
        QStringList result;
        for (const auto& job : scheduler.listJobs()) {
            if (!status || job.status == *status)
                result << job.kind.mid(9); // without "analysis."
        }
        return result;
    }
    int count(const QString& kind) const { return int(kinds().count(kind)); }
    AudioFileEntry entry(int index) const { return library.audioFiles().at(index); }
};

} // namespace pipeline_test
} // namespace tessaly::ui
