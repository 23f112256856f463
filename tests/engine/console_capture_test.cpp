/*
 * Tests ConsoleCapture, which takes over the logging sink while installed. Each line is trimmed,
 * stored in its LogBuffer with a "[LEVEL]" prefix and passed to a forwarder with a possibly
 * different level. Warnings and errors are also announced through notificationRequested. Further
 * tests cover blank lines, logging from within a forwarder or listener, a second install, lines
 * from worker threads, restoring the previous sink when the capture is destroyed, and LogBuffer's
 * line cap, version count and notifications.
 */
#include "tests/engine/engine_test_support.h"
#include "ui/engine/console_capture.h"
#include "ui/i18n/message_catalogue.h"

#include <QSignalSpy>
#include <QThread>

using namespace tessaly;
using namespace tessaly::ui;
using tessaly::test::pumpUntil;

namespace {

// The forwarder captures this, so a Forwarded must outlive any capture that uses it.
struct Forwarded {
    QList<QPair<LogLevel, QString>> lines;
    ConsoleCapture::Forwarder forwarder() {
        return [this](LogLevel level, const QString& text) { lines.append({level, text}); };
    }
};

} // namespace

TEST(ConsoleCapture, EachLevelIsKeptForwardedAndNotifiedAsItsRowSays) {
    // One level per row: the buffered line, the level the forwarder receives, and whether a
    // notification follows. Log reaches the forwarder as Info, and only Warn and Error notify.
    struct Row {
        LogLevel level;
        QString line;
        LogLevel backend;
        bool notifies;
    };
    const QList<Row> rows = {
        {LogLevel::Log, "[LOG] text", LogLevel::Info, false},
        {LogLevel::Debug, "[DEBUG] text", LogLevel::Debug, false},
        {LogLevel::Info, "[INFO] text", LogLevel::Info, false},
        {LogLevel::Warn, "[WARN] text", LogLevel::Warn, true},
        {LogLevel::Error, "[ERROR] text", LogLevel::Error, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(logLevelName(row.level).toStdString());
        // A fresh pair for each row keeps the counts at zero.
        Forwarded forwarded;
        ConsoleCapture capture;
        ASSERT_TRUE(capture.install(forwarded.forwarder()));
        QSignalSpy notifications(&capture, &ConsoleCapture::notificationRequested);

        // Surrounding spaces and the newline are trimmed, so "  text \n" is stored as "[LEVEL]
        // text" and forwarded as "text".
        logging::write(row.level, QStringLiteral("  text \n"));
        EXPECT_EQ(capture.buffer().snapshot(), QStringList{row.line});
        ASSERT_EQ(forwarded.lines.size(), 1);
        EXPECT_EQ(forwarded.lines[0].first, row.backend);
        EXPECT_EQ(forwarded.lines[0].second, "text");
        ASSERT_EQ(notifications.size(), row.notifies ? 1 : 0);
        if (row.notifies) {
            // The signal carries the original level first and the trimmed text second.
            EXPECT_EQ(notifications[0][0].value<LogLevel>(), row.level);
            EXPECT_EQ(notifications[0][1].toString(), "text");
        }
    }
}

TEST(ConsoleCapture, BlankLinesNestedCallsAndASecondInstallAddNothing) {
    Forwarded forwarded;
    ConsoleCapture capture;
    ASSERT_TRUE(capture.install([&forwarded](LogLevel level, const QString& text) {
        forwarded.lines.append({level, text});
        logging::warn(QStringLiteral("forwarding logged this")); // nested: not captured
    }));
    // A second install returns false and keeps the first forwarder.
    EXPECT_FALSE(capture.install(Forwarded().forwarder()));
    // This listener logs an error on every buffer change; the single buffered line checked below
    // shows that this line is not captured either.
    auto unsubscribe = capture.buffer().subscribe(
        []() { logging::error(QStringLiteral("a listener logged this")); });

    // A whitespace-only message is dropped: nothing is buffered.
    logging::info(QStringLiteral(" \t\n"));
    EXPECT_TRUE(capture.buffer().isEmpty());
    logging::info(QStringLiteral("once"));
    EXPECT_EQ(capture.buffer().snapshot(), QStringList{"[INFO] once"});
    EXPECT_EQ(forwarded.lines.size(), 1); // the first forwarder stays
    unsubscribe();
}

TEST(ConsoleCapture, CatalogueFailureReportsArriveAsNotifiedErrors) {
    ConsoleCapture capture;
    capture.install();
    QSignalSpy notifications(&capture, &ConsoleCapture::notificationRequested);
    // The buffered line is the key's English catalogue text followed by the detail, and the Error
    // level notifies once.
    reportFailure(LogLevel::Error, QStringLiteral("exportFlow.error"), QStringLiteral("disk full"));
    EXPECT_EQ(capture.buffer().snapshot(),
              QStringList{"[ERROR] Error exporting tracks: disk full"});
    EXPECT_EQ(notifications.size(), 1);
}

// A line logged on a worker thread appears only after the test thread processes events, and the
// buffer's listener then runs on the test thread.
TEST(ConsoleCapture, LinesFromOtherThreadsAreCapturedOnTheUiThread) {
    ConsoleCapture capture;
    capture.install();
    Qt::HANDLE listenerThread = nullptr;
    auto unsubscribe =
        capture.buffer().subscribe([&]() { listenerThread = QThread::currentThreadId(); });
    std::unique_ptr<QThread> worker(
        QThread::create([]() { logging::info(QStringLiteral("from the pool")); }));
    worker->start();
    worker->wait();
    ASSERT_TRUE(pumpUntil([&]() { return !capture.buffer().isEmpty(); }));
    EXPECT_EQ(capture.buffer().snapshot(), QStringList{"[INFO] from the pool"});
    EXPECT_EQ(listenerThread, QThread::currentThreadId());
    unsubscribe();
}

TEST(ConsoleCapture, RemovingTheCaptureRestoresThePreviousSink) {
    // Installed before the capture, so it holds the sink that the capture must restore.
    tessaly::test::LogCollector outer;
    {
        ConsoleCapture capture;
        capture.install();
        logging::info(QStringLiteral("captured"));
        EXPECT_EQ(capture.buffer().size(), 1);
    }
    // Only "after" reaches outer, so the line logged while captured never got there.
    logging::info(QStringLiteral("after"));
    ASSERT_EQ(outer.lines().size(), 1);
    EXPECT_EQ(outer.lines()[0].second, "after");
}

TEST(LogBuffer, KeepsTheNewestTenThousandLines) {
    LogBuffer buffer;
    int notified = 0;
    auto unsubscribe = buffer.subscribe([&notified]() { ++notified; });
    for (int i = 1; i <= 10001; ++i)
        buffer.append(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(buffer.size(), 10000);
    const QStringList lines = buffer.snapshot();
    EXPECT_EQ(lines.first(), "line 2");
    EXPECT_EQ(lines.last(), "line 10001");
    EXPECT_EQ(buffer.version(), 10001);
    EXPECT_EQ(notified, 10001);

    buffer.append(QString()); // never appended
    EXPECT_EQ(buffer.version(), 10001);
    // Clearing a non-empty buffer is one more change: version 10002 and one more notification.
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.version(), 10002);
    buffer.clear(); // empty: no change, nobody notified
    EXPECT_EQ(buffer.version(), 10002);
    EXPECT_EQ(notified, 10002);
    unsubscribe();
}
