/*
 * Tests the inspector panel: job age formatting, the suggested log file name, saving and clearing
 * logs, the per-queue list of active jobs and the FFmpeg source badge. A fake save dialog replaces
 * the real chooser; it records its arguments and returns a preset answer or throws a Failure. Jobs
 * are held open by heldJob bodies that await a shared Deferred. A test therefore decides when each
 * job ends by resolving its gate, then pumps events until the panel's counters catch up. The
 * Inspector fixture owns the scheduler, log buffer, dialog and bridge that each panel is built
 * from.
 */
#include "backend/src/binary_overrides.h"
#include "core/failure.h"
#include "core/log.h"
#include "tests/support/run_task.h"
#include "tests/views/views_test_support.h"
#include "ui/engine/deferred.h"
#include "ui/engine/ffmpeg_runner.h"
#include "ui/engine/job_scheduler.h"
#include "ui/engine/log_buffer.h"
#include "ui/views/bootstrap.h"
#include "ui/views/inspector_panel.h"
#include "ui/views/save_dialog.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::pumpUntil;
using tessaly::test::runTask;

namespace {

// Stands in for the person answering the save dialog.
class FakeSaveDialog : public SaveFileDialog {
public:
    std::optional<QString> chooseSavePath(QWidget*, const QString& suggestedName,
                                          const QString& filterName,
                                          const QString& extension) override {
        // Counted so tests can check the dialog opened exactly once per save.
        ++calls;
        suggested = suggestedName;
        // Filter name and extension are joined with a bar so one string comparison covers both.
        filter = filterName + QLatin1Char('|') + extension;
        // Throwing here models a dialog that fails to open, so whileOpen never runs in that case.
        if (failure)
            throw Failure(*failure);
        // Lets a test change state between the dialog opening and its answer, such as logging a
        // line while the person chooses.
        if (whileOpen)
            whileOpen();
        return answer;
    }
    std::function<void()> whileOpen; // what happens while the person chooses
    int calls = 0;
    QString suggested;
    QString filter;
    // nullopt stands for the person cancelling.
    std::optional<QString> answer;
    std::optional<QString> failure;
};

// Fills only the two timestamps formatJobAge is given in these tests.
JobRecord record(Millis created, std::optional<Millis> started) {
    JobRecord job;
    job.createdAt = created;
    job.startedAt = started;
    return job;
}

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

// A job body that runs until the test opens its gate.
RunRequest heldJob(const QString& kind, JobQueue queue, std::shared_ptr<Deferred<int>> gate) {
    RunRequest request;
    request.kind = kind;
    request.queue = queue;
    request.body = [gate](JobContext) -> QCoro::Task<std::any> {
        Deferred<int> open = *gate;
        // The body stays suspended until the test resolves the gate, then finishes with the
        // resolved value.
        const int value = co_await open;
        co_return std::any(value);
    };
    return request;
}

class Inspector : public ::testing::Test {
protected:
    JobScheduler scheduler;
    LogBuffer buffer;
    FakeSaveDialog dialog;
    QWidget window;
    // Members initialise in declaration order, so window already exists when the bridge is built
    // from its address.
    std::unique_ptr<CommandBridge> bridge = tessaly::test::makeViewsBridge(&window);
};

} // namespace

TEST(InspectorAge, WholeSecondsSinceStartOrCreationNeverNegative) {
    const Millis now = 1'000'000'000;
    // Started 75.4 s ago: the start time is used over creation, and whole seconds give 75 s, shown
    // as 1m 15s.
    EXPECT_EQ(formatJobAge(record(now - 200'000, now - 75'400), now), "1m 15s");
    // With no start time the creation time counts: 5.9 s truncates to 5s.
    EXPECT_EQ(formatJobAge(record(now - 5'900, std::nullopt), now), "5s");
    EXPECT_EQ(formatJobAge(record(now - 59'999, std::nullopt), now), "59s");
    // Exactly 60 s is the first value shown in minute form.
    EXPECT_EQ(formatJobAge(record(now - 60'000, std::nullopt), now), "1m 0s");
    // A creation time 3 s in the future clamps to 0s instead of going negative.
    EXPECT_EQ(formatJobAge(record(now + 3'000, std::nullopt), now), "0s");
}

TEST(InspectorAge, SuggestedFileNameUsesTheLocalTime) {
    const QDateTime time(QDate(2026, 3, 7), QTime(9, 5, 4));
    EXPECT_EQ(suggestedLogFileName(time), "tessaly-logs-20260307-090504.txt");
}

TEST_F(Inspector, SavesAllLinesThroughTheDialogWithWriteTextFile) {
    InspectorPanel panel(scheduler, buffer, *bridge, dialog);
    // An empty buffer leaves the save button disabled.
    EXPECT_FALSE(panel.saveLogsButton()->isEnabled());
    EXPECT_EQ(panel.logsText(), "Logs: 0");
    buffer.append(QStringLiteral("[INFO] app version: 1.0.9"));
    buffer.append(QStringLiteral("[WARN] Grüße: ümlaut line"));
    EXPECT_TRUE(panel.saveLogsButton()->isEnabled());
    EXPECT_EQ(panel.logsText(), "Logs: 2");

    QTemporaryDir dir;
    dialog.answer = dir.filePath(QStringLiteral("saved.txt"));
    // The line logged while the dialog is open must appear in the file, so the panel reads the
    // buffer only after the dialog returns.
    dialog.whileOpen = [&] { buffer.append(QStringLiteral("[INFO] logged while choosing")); };
    runTask(panel.saveLogs());
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_TRUE(dialog.suggested.startsWith("tessaly-logs-"));
    EXPECT_TRUE(dialog.suggested.endsWith(".txt"));
    // Only the length is compared because the name depends on the current time; the template has
    // the same shape.
    EXPECT_EQ(dialog.suggested.size(), QStringLiteral("tessaly-logs-20260101-000000.txt").size());
    EXPECT_EQ(dialog.filter, "Text|txt");
    // Lines are joined by newlines with none after the last, and the umlauts check that UTF-8
    // survives the round trip.
    EXPECT_EQ(readFile(*dialog.answer), "[INFO] app version: 1.0.9\n[WARN] Grüße: ümlaut line\n"
                                        "[INFO] logged while choosing");
}

TEST_F(Inspector, CancelWritesNothingAndFailuresAreLoggedAsErrors) {
    InspectorPanel panel(scheduler, buffer, *bridge, dialog);
    buffer.append(QStringLiteral("[INFO] one"));
    QTemporaryDir dir;

    QList<QPair<LogLevel, QString>> logged;
    // setSink returns the previous sink for restoring below; the lambda captures the local list,
    // so restoring must happen before it goes out of scope.
    LogSink previous = logging::setSink([&logged](LogLevel level, const QString& text) {
        logged.append({level, text});
    });

    dialog.answer = std::nullopt; // the person cancels
    runTask(panel.saveLogs());
    // Cancelling logs nothing and creates no file.
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The folder does not exist: write_text_file fails with the system's text.
    dialog.answer = dir.filePath(QStringLiteral("missing/sub/saved.txt"));
    runTask(panel.saveLogs());
    // The dialog itself fails.
    dialog.failure = QStringLiteral("portal unavailable");
    runTask(panel.saveLogs());
    logging::setSink(std::move(previous));

    // Two errors: the failed write and the failed dialog; the cancel contributed none.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].first, LogLevel::Error);
    EXPECT_TRUE(logged[0].second.startsWith("Failed to save logs: "))
        << logged[0].second.toStdString();
    // The part after the prefix is the system's message, only checked to be non-empty.
    EXPECT_GT(logged[0].second.size(), QStringLiteral("Failed to save logs: ").size());
    EXPECT_EQ(logged[1].second, "Failed to save logs: portal unavailable");
}

TEST_F(Inspector, ClearLogsEmptiesTheBufferButKeepsTheJobs) {
    auto gate = std::make_shared<Deferred<int>>();
    // The job is queued before the panel exists, so the panel must pick up jobs already active
    // when it is built.
    scheduler.enqueueJob(heldJob(QStringLiteral("analysis.volume"), JobQueue::Background, gate));
    InspectorPanel panel(scheduler, buffer, *bridge, dialog);
    buffer.append(QStringLiteral("[INFO] a"));
    QTest::mouseClick(panel.clearLogsButton(), Qt::LeftButton);
    // Clearing empties the buffer, but the held job still counts as active.
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(panel.logsText(), "Logs: 0");
    EXPECT_FALSE(panel.saveLogsButton()->isEnabled());
    EXPECT_EQ(panel.activeText(), "Active: 1");
    // Resolving the gate ends the job; the count changes only after events are pumped.
    gate->resolve(1);
    ASSERT_TRUE(pumpUntil([&] { return panel.activeText() == "Active: 0"; }));
}

TEST_F(Inspector, ShowsActiveJobsPerQueueOldestFirst) {
    auto preview = std::make_shared<Deferred<int>>();
    auto first = std::make_shared<Deferred<int>>();
    auto second = std::make_shared<Deferred<int>>();
    InspectorPanel panel(scheduler, buffer, *bridge, dialog);
    // An empty queue shows a single placeholder line.
    EXPECT_EQ(panel.queueTexts(JobQueue::Blocking), QStringList{"No active jobs."});
    // Before loadFfmpegSource runs, the badge defaults to internal.
    EXPECT_EQ(panel.ffmpegText(), "ffmpeg: internal");

    const QString p = scheduler.enqueueJob(
        heldJob(QStringLiteral("preview.render"), JobQueue::Interactive, preview));
    const QString a = scheduler.enqueueJob(
        heldJob(QStringLiteral("analysis.duration"), JobQueue::Background, first));
    const QString b = scheduler.enqueueJob(
        heldJob(QStringLiteral("analysis.silence"), JobQueue::Background, second));
    EXPECT_EQ(panel.activeText(), "Active: 3");
    EXPECT_EQ(panel.queueTexts(JobQueue::Interactive), QStringList{p + " running preview.render"});
    EXPECT_EQ(panel.queueTexts(JobQueue::Background),
              (QStringList{a + " running analysis.duration", b + " queued analysis.silence"}));
    EXPECT_EQ(panel.queueTexts(JobQueue::Blocking), QStringList{"No active jobs."});

    // A job that stays active keeps its card (updated, not rebuilt) when
    // another one ends.
    const auto cardOf = [&](const QString& id) -> QWidget* {
        // A card matches when its jobText property starts with the id and a space, skipping hidden
        // cards and ones flagged stale.
        for (QWidget* card : panel.findChildren<QWidget*>())
            if (card->property("jobText").toString().startsWith(id + u' ') && !card->isHidden() &&
                !card->property("stale").toBool())
                return card;
        return nullptr;
    };
    QWidget* cardOfA = cardOf(a);
    ASSERT_NE(cardOfA, nullptr);
    preview->resolve(1);
    ASSERT_TRUE(pumpUntil([&] { return panel.activeText() == "Active: 2"; }));
    // The same widget pointer after another job ended shows a's card was updated in place.
    EXPECT_EQ(cardOf(a), cardOfA);
    EXPECT_EQ(cardOf(p), nullptr);

    // Cancelling the queued job and finishing the running one empties the background queue.
    scheduler.cancelJob(b);
    first->resolve(1);
    ASSERT_TRUE(pumpUntil([&] { return panel.activeText() == "Active: 0"; }));
    EXPECT_EQ(panel.queueTexts(JobQueue::Background), QStringList{"No active jobs."});

    panel.setFfmpegSource(QStringLiteral("external"));
    EXPECT_EQ(panel.ffmpegText(), "ffmpeg: external");
}

TEST(InspectorSource, AsksTheBackendOnceForTheFfmpegInUse) {
    JobScheduler scheduler;
    LogBuffer buffer;
    FakeSaveDialog dialog;
    QWidget window;
    auto bridge = tessaly::test::makeViewsBridge(&window, QStringLiteral("/opt/ffmpeg"));
    InspectorPanel panel(scheduler, buffer, *bridge, dialog);
    EXPECT_EQ(panel.ffmpegText(), "ffmpeg: internal");
    FfmpegRunner runner(*bridge);
    // The bridge carries an override path, so the backend's answer turns the badge to external.
    panel.loadFfmpegSource(runner);
    ASSERT_TRUE(pumpUntil([&] { return panel.ffmpegText() == "ffmpeg: external"; }));
}

// An override found unusable at start: the badge says so, and the start-up
// lines give one error that names the path and the reason.
TEST(InspectorSource, AnUnusableOverrideIsShownOnceWithItsReason) {
    namespace overrides = tessaly::backend::binary_overrides;
    const QString missing = QStringLiteral("/no/such/ffmpeg");
    // Stores the check result for a missing path as the process-wide problem; it is reset below so
    // later tests see none.
    overrides::set_external_ffmpeg_problem(overrides::check_external_ffmpeg(missing));
    JobScheduler scheduler;
    LogBuffer buffer;
    FakeSaveDialog dialog;
    QWidget window;
    auto bridge = tessaly::test::makeViewsBridge(&window, missing);
    InspectorPanel panel(scheduler, buffer, *bridge, dialog);
    FfmpegRunner runner(*bridge);
    panel.loadFfmpegSource(runner);
    EXPECT_TRUE(pumpUntil([&] { return panel.ffmpegText() == "ffmpeg: external, unusable"; }))
        << panel.ffmpegText().toStdString();

    QStringList errors;
    const LogSink previous = logging::setSink([&errors](LogLevel level, const QString& line) {
        if (level == LogLevel::Error)
            errors.append(line);
    });
    // logStartupLines runs with the filtering sink in place, so only its error lines are
    // collected.
    tessaly::test::runTask(logStartupLines(*bridge));
    logging::setSink(previous);
    overrides::set_external_ffmpeg_problem(std::nullopt);
    // The expected error names the flag, the path and the OS reason.
    EXPECT_EQ(errors, QStringList{QStringLiteral("The FFmpeg given with --ffmpeg-path cannot be "
                                                 "used: /no/such/ffmpeg: No such file or "
                                                 "directory (os error 2)")});
}
