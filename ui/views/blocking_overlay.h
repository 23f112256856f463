#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly::ui {

class JobScheduler;

// The figures of a running track export, as the export flow publishes them.
// Several tracks may be written at once; "current" is the first of them.
struct TrackExportProgress {
    int currentTrackNumber = 0;
    int totalTracks = 0;
    QString outputFolderName;
    QString outputFileName;
    // None: the tracks before the current one.
    std::optional<int> finishedTracks;
    // With several tracks being written: their positions ("3–6") and files.
    QString writingTracks;
    QStringList writingFileNames;
};

// The finished share in percent: 0 while the first of four tracks is written,
// 75 once three are finished; none (an indeterminate bar) for a single track.
std::optional<int> finishedSharePercent(const TrackExportProgress& progress);

// The modal layer shown while a blocking job is queued or running; it holds
// the keyboard. Clicks do not close it; a track export offers Cancel (also on
// Escape), which emits cancelRequested. Its title and text come from the job kind; a track
// export with published progress shows the track, folder, file and the share
// of finished tracks.
class BlockingOverlay : public QWidget {
    Q_OBJECT
public:
    BlockingOverlay(JobScheduler& scheduler, QWidget* parent = nullptr);
    ~BlockingOverlay() override;

    void setProgress(std::optional<TrackExportProgress> progress);

    QString titleText() const;
    QString bodyText() const;
    QString fileText() const;
    // -1 while the bar is indeterminate.
    int barValue() const;
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    JobScheduler& m_scheduler;
    std::function<void()> m_unsubscribe;
    std::optional<TrackExportProgress> m_progress;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tessaly::ui
