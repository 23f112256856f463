/*
 * Builds the inspector: a header of badges and log buttons above one column per job queue, each
 * listing that queue's active jobs as cards. A scheduler change only queues a redraw. Redraws are
 * coalesced through m_redrawQueued and run on the next event-loop turn, or earlier when an
 * accessor needs the current text. A log-buffer change only refreshes the log count. redraw
 * rebuilds everything from activeJobsByQueue, and redrawQueue reuses the card of each job id that
 * is still active. Saving logs runs as a coroutine that asks the dialog for a path and sends the
 * buffer's text through the command bridge.
 */
#include "ui/views/inspector_panel.h"

#include "ui/engine/ffmpeg_runner.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "ui/engine/job_scheduler.h"
#include "ui/engine/job_views.h"
#include "ui/engine/log_buffer.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/views/save_dialog.h"
#include "ui/views/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessaly::ui {

namespace {

QString queueTitleKey(JobQueue queue) {
    switch (queue) {
    case JobQueue::Interactive:
        return QStringLiteral("inspector.interactiveQueue");
    case JobQueue::Background:
        return QStringLiteral("inspector.backgroundQueue");
    case JobQueue::Blocking:
        return QStringLiteral("inspector.blockingQueue");
    }
    // A value outside the three queues yields an empty key.
    return {};
}

QVariantMap countValue(qsizetype count) {
    // Wrapped as the "count" placeholder of a translated message, converted to qlonglong for
    // QVariant.
    return {{QStringLiteral("count"), static_cast<qlonglong>(count)}};
}

} // namespace

// One active job: id and status on top, kind and age below. Kept while its
// job stays active and updated in place, so a redraw during a large import
// touches labels rather than building a thousand widgets anew.
class JobCard : public QFrame {
public:
    explicit JobCard(QWidget* parent) : QFrame(parent) {
        setProperty("role", QStringLiteral("jobCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(4);
        auto* top = new QHBoxLayout;
        m_id = makeLabel(QString(), QString(), this);
        QFont bold = m_id->font();
        bold.setBold(true);
        m_id->setFont(bold);
        top->addWidget(m_id);
        top->addStretch(1);
        m_status = makeBadge(QString(), QStringLiteral("orange"), this);
        top->addWidget(m_status);
        column->addLayout(top);
        auto* bottom = new QHBoxLayout;
        m_kind = makeLabel(QString(), QStringLiteral("small"), this);
        bottom->addWidget(m_kind);
        bottom->addStretch(1);
        m_age = makeLabel(QString(), QStringLiteral("small"), this);
        bottom->addWidget(m_age);
        column->addLayout(bottom);
    }

    void show(const JobRecord& job, Millis now) {
        setText(m_id, job.id);
        setText(m_status,
                translate(QStringLiteral("inspector.jobStatus.") + jobStatusName(job.status)));
        // Green while the job runs; orange for any other active status, matching the badge's tone
        // at construction.
        setBadgeTone(m_status, job.status == JobStatus::Running ? QStringLiteral("green")
                                                                : QStringLiteral("orange"));
        setText(m_kind, job.kind);
        setText(m_age, translate(QStringLiteral("inspector.age"),
                                 {{QStringLiteral("value"), formatJobAge(job, now)}}));
        // The id, status name and kind joined by spaces, kept as a plain property so queueTexts
        // can read a card as one string.
        setProperty("jobText",
                    QStringLiteral("%1 %2 %3").arg(job.id, jobStatusName(job.status), job.kind));
    }

private:
    // Skips setText when the text is unchanged, so redraws that change nothing leave the labels
    // alone.
    static void setText(QLabel* label, const QString& text) {
        if (label->text() != text)
            label->setText(text);
    }

    QLabel* m_id;
    QLabel* m_status;
    QLabel* m_kind;
    QLabel* m_age;
};

QString formatJobAge(const JobRecord& job, Millis now) {
    // Counts from the start time if the job has started, otherwise from its creation. A negative
    // difference, from a clock running behind, becomes 0. For example, 125 000 ms gives 125 s,
    // shown as 2 minutes and 5 seconds, while 59 999 ms shows as 59 seconds.
    const Millis since = job.startedAt.value_or(job.createdAt);
    const qint64 seconds = std::max<qint64>(0, (now - since) / 1000);
    if (seconds < 60)
        return translate(QStringLiteral("inspector.ageSeconds"),
                         {{QStringLiteral("seconds"), seconds}});
    return translate(
        QStringLiteral("inspector.ageMinutes"),
        {{QStringLiteral("minutes"), seconds / 60}, {QStringLiteral("seconds"), seconds % 60}});
}

QString suggestedLogFileName(const QDateTime& localTime) {
    // The local time in yyyyMMdd-HHmmss form, which contains no colons and sorts by time.
    return QStringLiteral("tessaly-logs-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".txt");
}

// The scheduler, buffer, bridge and dialog are held by reference. The destructor calls the
// scheduler's and buffer's unsubscribe functions, so those must still be callable when the panel
// is destroyed.
InspectorPanel::InspectorPanel(JobScheduler& scheduler, LogBuffer& buffer, CommandBridge& bridge,
                               SaveFileDialog& dialog, QWidget* parent)
    : QFrame(parent), m_scheduler(scheduler), m_buffer(buffer), m_bridge(bridge), m_dialog(dialog) {
    setObjectName(QStringLiteral("inspector"));
    setProperty("role", QStringLiteral("inspectorPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 16);
    auto* card = makeCard(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        makeLabel(translate(QStringLiteral("inspector.title")), QStringLiteral("heading"), card));
    m_active = makeBadge(QString(), QStringLiteral("accent"), card);
    m_active->setObjectName(QStringLiteral("inspectorActive"));
    header->addWidget(m_active);
    header->addStretch(1);
    m_ffmpeg = makeBadge(QString(), QStringLiteral("neutral"), card);
    m_ffmpeg->setObjectName(QStringLiteral("inspectorFfmpeg"));
    header->addWidget(m_ffmpeg);
    header->addStretch(1);
    m_save = makeButton(translate(QStringLiteral("inspector.saveLogs")), QString(), card);
    m_save->setObjectName(QStringLiteral("saveLogs"));
    header->addWidget(m_save);
    m_logs = makeBadge(QString(), QStringLiteral("neutral"), card);
    m_logs->setObjectName(QStringLiteral("inspectorLogs"));
    header->addWidget(m_logs);
    m_clear = makeButton(translate(QStringLiteral("inspector.clearLogs")), QString(), card);
    m_clear->setObjectName(QStringLiteral("clearLogs"));
    header->addWidget(m_clear);
    m_close =
        makeButton(translate(QStringLiteral("inspector.close")), QStringLiteral("subtle"), card);
    m_close->setObjectName(QStringLiteral("closeInspector"));
    header->addWidget(m_close);
    column->addLayout(header);

    auto* queues = new QHBoxLayout;
    queues->setSpacing(12);
    for (const JobQueue queue : kJobQueues) {
        // The queue's enum value indexes m_columns, so the same index finds this column in redraw.
        const int index = static_cast<int>(queue);
        auto* box = new QFrame(card);
        box->setProperty("role", QStringLiteral("queueColumn"));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(10, 8, 10, 10);
        boxColumn->setSpacing(8);
        auto* title = new QHBoxLayout;
        title->addWidget(makeLabel(translate(queueTitleKey(queue)), QStringLiteral("small"), box));
        title->addStretch(1);
        m_columns[index].count = makeBadge(QString(), QStringLiteral("neutral"), box);
        title->addWidget(m_columns[index].count);
        boxColumn->addLayout(title);
        auto* scroll = new QScrollArea(box);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Makes the scroll area and its viewport content transparent, so the queue box's
        // background shows through.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { "
                                             "background: transparent; }"));
        auto* list = new QWidget(scroll);
        m_columns[index].cards = new QVBoxLayout(list);
        m_columns[index].cards->setContentsMargins(0, 0, 0, 0);
        m_columns[index].cards->setSpacing(6);
        scroll->setWidget(list);
        boxColumn->addWidget(scroll, 1);
        queues->addWidget(box, 1);
    }
    column->addLayout(queues, 1);

    // saveLogs returns a task; the empty continuation lets the click handler return without
    // waiting for the save.
    connect(m_save, &QPushButton::clicked, this, [this] { saveLogs().then([] {}); });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_buffer.clear(); });
    connect(m_close, &QPushButton::clicked, this, &InspectorPanel::closeRequested);
    // A burst of job changes (a 400-file import, a bulk cancel) redraws
    // once, after the event loop's current turn.
    m_unsubscribeJobs = m_scheduler.subscribe([this] { scheduleRedraw(); });
    // FFmpeg logs hundreds of lines a second during analysis: a new line
    // only changes the count, so it must not rebuild the job cards.
    m_unsubscribeLogs = m_buffer.subscribe([this] { showLogCount(); });
    // Fills every badge and column once, so the panel shows text before the first change arrives.
    redraw();
}

InspectorPanel::~InspectorPanel() {
    // Without these, scheduler and buffer callbacks could reach a destroyed panel.
    m_unsubscribeJobs();
    m_unsubscribeLogs();
}

void InspectorPanel::loadFfmpegSource(FfmpegRunner& runner) {
    // The runner's own answer (asked once per runner), so the badge names
    // the FFmpeg the runs actually use.
    QPointer<InspectorPanel> self(this);
    auto ask = [](QPointer<InspectorPanel> panel, FfmpegRunner* runner) -> QCoro::Task<void> {
        QCoro::Task<QString> pending = runner->ffmpegSource();
        const QString source = co_await pending;
        if (panel)
            panel->setFfmpegSource(source);
    };
    // A failure is swallowed by the second handler, and the badge keeps the source it showed
    // before.
    ask(self, &runner).then([] {}, [](const std::exception&) {});
}

void InspectorPanel::setFfmpegSource(const QString& source) {
    m_source = source;
    redraw();
}

void InspectorPanel::scheduleRedraw() {
    // Only the first call before a flush queues anything. A burst of 400 job changes queues one
    // flushRedraw.
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    QMetaObject::invokeMethod(this, &InspectorPanel::flushRedraw, Qt::QueuedConnection);
}

// Const so the const text accessors can force a pending redraw. When nothing is queued it returns
// at once, so the queued call that arrives after an early flush does nothing.
void InspectorPanel::flushRedraw() const {
    if (!m_redrawQueued)
        return;
    auto* self = const_cast<InspectorPanel*>(this);
    self->m_redrawQueued = false;
    self->redraw();
}

QString InspectorPanel::activeText() const {
    flushRedraw(); // read what the next turn would show
    return m_active->text();
}
QString InspectorPanel::logsText() const {
    // Does not flush: the log count is updated directly on each buffer change.
    return m_logs->text();
}
QString InspectorPanel::ffmpegText() const {
    return m_ffmpeg->text();
}

QStringList InspectorPanel::queueTexts(JobQueue queue) const {
    flushRedraw();
    QStringList texts;
    QVBoxLayout* layout = m_columns[static_cast<int>(queue)].cards;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        // Skips the stretch item, cards waiting for deletion and hidden widgets. The empty label
        // therefore counts only when it is visible. Labels contribute their text and cards their
        // jobText.
        if (!widget || widget->property("stale").toBool() || widget->isHidden())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts.append(label->text());
        else
            texts.append(widget->property("jobText").toString());
    }
    return texts;
}

void InspectorPanel::redraw() {
    const ActiveJobsByQueue active = activeJobsByQueue(m_scheduler);
    // Taken once, so every card's age in this redraw is measured from the same moment.
    const Millis now = QDateTime::currentMSecsSinceEpoch();
    m_active->setText(translate(QStringLiteral("inspector.active"), countValue(active.total())));
    m_ffmpeg->setText(
        translate(QStringLiteral("inspector.ffmpeg"),
                  {{QStringLiteral("source"),
                    translate(QStringLiteral("inspector.binarySource.") + m_source)}}));
    showLogCount();
    for (const JobQueue queue : kJobQueues)
        redrawQueue(static_cast<int>(queue), active.of(queue), now);
}

void InspectorPanel::showLogCount() {
    m_logs->setText(translate(QStringLiteral("inspector.logs"), countValue(m_buffer.size())));
    m_save->setEnabled(!m_buffer.isEmpty());
}

void InspectorPanel::redrawQueue(int index, const QList<JobRecord>& jobs, Millis now) {
    Column& column = m_columns[index];
    column.count->setText(QString::number(jobs.size()));
    QWidget* host = column.cards->parentWidget();
    // The "no active jobs" label is made once per column and kept across redraws.
    if (!column.empty) {
        column.empty = makeLabel(translate(QStringLiteral("inspector.noActiveJobs")),
                                 QStringLiteral("small"), host);
        column.empty->setAlignment(Qt::AlignCenter);
    }
    // Take the layout apart without deleting anything, then lay out the
    // active jobs' cards in order: kept cards are updated, new ones made,
    // the cards of ended jobs deleted.
    while (QLayoutItem* item = column.cards->takeAt(0))
        delete item;
    QHash<QString, JobCard*> kept;
    kept.reserve(jobs.size());
    for (const JobRecord& job : jobs) {
        // take removes the card from the old map. Whatever is left in the map after the loop
        // belongs to jobs that are no longer active.
        JobCard* card = column.jobCards.take(job.id);
        if (!card)
            card = new JobCard(host);
        card->show(job, now);
        column.cards->addWidget(card);
        kept.insert(job.id, card);
    }
    for (JobCard* gone : std::as_const(column.jobCards)) {
        // Deletion waits for the event loop, so the card is marked stale and hidden at once, and
        // queueTexts ignores it meanwhile.
        gone->setProperty("stale", true);
        gone->hide();
        gone->deleteLater();
    }
    column.jobCards = std::move(kept);
    column.empty->setVisible(jobs.isEmpty());
    // The empty label and the stretch go after the cards, so the cards stay packed at the top of
    // the column.
    column.cards->addWidget(column.empty);
    column.cards->addStretch(1);
}

QCoro::Task<void> InspectorPanel::saveLogs() {
    // After a suspension the panel may be gone, so the bridge and buffer are read through locals
    // bound before the first await.
    QPointer<InspectorPanel> self(this);
    const QString name = suggestedLogFileName(QDateTime::currentDateTime());
    CommandBridge& bridge = m_bridge;
    LogBuffer& buffer = m_buffer; // outlives the panel, which may close meanwhile
    QString failure;
    try {
        const std::optional<QString> path =
            m_dialog.chooseSavePath(window(), name, QStringLiteral("Text"), QStringLiteral("txt"));
        // A cancelled dialog ends the task without writing or reporting.
        if (!path)
            co_return;
        // The buffer as it is now: lines logged while the dialog was open too.
        QJsonObject args;
        args.insert(QStringLiteral("path"), *path);
        // Lines are joined with '\n', with no newline after the last one.
        args.insert(QStringLiteral("contents"), buffer.snapshot().join(QLatin1Char('\n')));
        const QString command = QStringLiteral("write_text_file");
        QCoro::Task<QJsonValue> pending = bridge.invoke(command, args);
        co_await pending;
    } catch (const std::exception& error) {
        // Errors from the dialog or the bridge are turned into text here and reported after the
        // try block. A null string means nothing failed.
        failure = failureText(error);
    }
    if (!failure.isNull())
        reportFailure(LogLevel::Error, QStringLiteral("inspector.saveLogsError"), failure);
}

} // namespace tessaly::ui
