#pragma once

#include "ui/engine/job_types.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class JobCard;

class FfmpegRunner;
class JobScheduler;
class LogBuffer;
class SaveFileDialog;

// "1m 15s", "5s": whole seconds since the job started (or was created, when
// it has not started), never negative.
QString formatJobAge(const JobRecord& job, Millis now);
// "tessaly-logs-YYYYMMDD-HHMMSS.txt" for a local time.
QString suggestedLogFileName(const QDateTime& localTime);

// The panel under the work area: active job count, FFmpeg source, the log
// line count with Save Logs and Clear Logs, Close, and the active jobs of the
// three queues as cards with their ages. It shows no log text itself.
class InspectorPanel : public QFrame {
    Q_OBJECT
public:
    InspectorPanel(JobScheduler& scheduler, LogBuffer& buffer, CommandBridge& bridge,
                   SaveFileDialog& dialog, QWidget* parent = nullptr);
    ~InspectorPanel() override;

    // Shows which FFmpeg the runner uses; "internal" until (and unless) it answers.
    void loadFfmpegSource(FfmpegRunner& runner);
    void setFfmpegSource(const QString& source); // "internal" or "external"

    // Save Logs: the save dialog, then write_text_file with all lines.
    QCoro::Task<void> saveLogs();

    QPushButton* saveLogsButton() const { return m_save; }
    QPushButton* clearLogsButton() const { return m_clear; }
    QPushButton* closeButton() const { return m_close; }
    QString activeText() const;
    QString logsText() const;
    QString ffmpegText() const;
    // The texts of one queue column's cards, top to bottom (for checks and
    // accessibility), or its empty text.
    QStringList queueTexts(JobQueue queue) const;

signals:
    void closeRequested();

private:
    void redraw();
    void scheduleRedraw();
    void flushRedraw() const;
    void showLogCount();
    void redrawQueue(int index, const QList<JobRecord>& jobs, Millis now);

    JobScheduler& m_scheduler;
    LogBuffer& m_buffer;
    CommandBridge& m_bridge;
    SaveFileDialog& m_dialog;
    std::function<void()> m_unsubscribeJobs;
    std::function<void()> m_unsubscribeLogs;
    QLabel* m_active = nullptr;
    QLabel* m_ffmpeg = nullptr;
    QLabel* m_logs = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
    struct Column {
        QLabel* count = nullptr;
        QVBoxLayout* cards = nullptr;
        QLabel* empty = nullptr;           // "No active jobs"
        QHash<QString, JobCard*> jobCards; // by job id
    };
    Column m_columns[3];
    QString m_source = QStringLiteral("internal");
    bool m_redrawQueued = false;
};

} // namespace tessaly::ui
