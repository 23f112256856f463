/*
 * A widget that covers its parent while the scheduler reports an active blocking job, and hides
 * itself otherwise. It shows a title and a description, plus the folder, the files and a progress
 * bar when the job reports track export progress. refresh() runs from the constructor, on every
 * scheduler notification and on every setProgress() call. The subscription ends in the destructor.
 * Key and mouse presses are accepted so they stop here, and Escape emits cancelRequested only
 * while the cancel button is shown.
 */
#include "ui/views/blocking_overlay.h"

#include "ui/engine/job_scheduler.h"
#include "ui/engine/job_views.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/views/input_hold.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly::ui {

namespace {

// The files being written, one a line; a long list ends in "and N more".
QString writingFilesText(const QStringList& names) {
    // Six names show four lines and then "more" with a count of 2.
    constexpr qsizetype kShown = 4;
    QStringList lines = names.mid(0, kShown);
    if (names.size() > kShown)
        lines.append(translate(QStringLiteral("blocking.moreFiles"),
                               {{QStringLiteral("count"), int(names.size() - kShown)}}));
    return translate(QStringLiteral("blocking.filesLabel")) + QLatin1Char(' ') +
           lines.join(QLatin1Char('\n'));
}

} // namespace

// Gives none for zero or one track. Without finishedTracks it counts currentTrackNumber − 1,
// clamped to [0, total], and the integer division rounds down: track 3 of 5 gives 40.
std::optional<int> finishedSharePercent(const TrackExportProgress& p) {
    if (p.totalTracks <= 1)
        return std::nullopt;
    const int finished =
        std::clamp(p.finishedTracks.value_or(p.currentTrackNumber - 1), 0, p.totalTracks);
    return finished * 100 / p.totalTracks;
}

BlockingOverlay::BlockingOverlay(JobScheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler) {
    setObjectName(QStringLiteral("blockingOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setProperty("role", QStringLiteral("splashCard"));
    card->setFixedWidth(440);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 12);
    shadow->setColor(QColor(0, 0, 0, 70));
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 26);
    column->setSpacing(10);
    m_title = makeLabel(QString(), QStringLiteral("heading"), card);
    column->addWidget(m_title);
    m_body = makeLabel(QString(), QString(), card);
    m_body->setWordWrap(true);
    column->addWidget(m_body);
    m_folder = makeLabel(QString(), QStringLiteral("small"), card);
    m_file = makeLabel(QString(), QStringLiteral("small"), card);
    // Plain text keeps folder and file names from being read as rich text.
    for (QLabel* line : {m_folder, m_file}) {
        line->setTextFormat(Qt::PlainText);
        column->addWidget(line);
    }
    auto* barRow = new QHBoxLayout;
    m_bar = new QProgressBar(card);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    barRow->addWidget(m_bar, 1);
    m_percent = makeLabel(QString(), QStringLiteral("small"), card);
    barRow->addWidget(m_percent);
    column->addSpacing(4);
    column->addLayout(barRow);
    m_cancel = makeButton(translate(QStringLiteral("blocking.cancel")), QString(), card);
    m_cancel->setObjectName(QStringLiteral("blockingCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &BlockingOverlay::cancelRequested);
    column->addWidget(m_cancel, 0, Qt::AlignRight);
    outer->addWidget(card, 0, Qt::AlignCenter);

    new InputHold(this);
    // The callback captures this, which is why the destructor must unsubscribe.
    m_unsubscribe = m_scheduler.subscribe([this] { refresh(); });
    refresh();
}

BlockingOverlay::~BlockingOverlay() {
    m_unsubscribe();
}

void BlockingOverlay::setProgress(std::optional<TrackExportProgress> progress) {
    m_progress = std::move(progress);
    refresh();
}

QString BlockingOverlay::titleText() const {
    return m_title->text();
}
QString BlockingOverlay::bodyText() const {
    return m_body->text();
}
QString BlockingOverlay::fileText() const {
    return m_file->text();
}
// Gives -1 while the bar is indeterminate (maximum 0).
int BlockingOverlay::barValue() const {
    return m_bar->maximum() == 0 ? -1 : m_bar->value();
}

// Export detail appears only when the kind's progress kind is "track_export" and progress with at
// least one track is set. More than one file being written switches to the track-count text and
// the file list. Without a percent, the bar turns indeterminate.
void BlockingOverlay::refresh() {
    const std::optional<JobRecord> job = activeBlockingJob(m_scheduler);
    if (!job) {
        hide();
        return;
    }
    const std::optional<BlockingUi> ui = blockingUiForKind(job->kind);
    m_title->setText(translate(ui ? ui->titleKey : QStringLiteral("blocking.pleaseWait")));
    const bool trackExport = ui && ui->progressKind == QLatin1String("track_export") &&
                             m_progress && m_progress->totalTracks > 0;
    std::optional<int> percent;
    if (trackExport) {
        const bool several = m_progress->writingFileNames.size() > 1;
        if (several)
            m_body->setText(translate(QStringLiteral("blocking.writingTracksProgress"),
                                      {{QStringLiteral("tracks"), m_progress->writingTracks},
                                       {QStringLiteral("total"), m_progress->totalTracks}}));
        else
            m_body->setText(translate(QStringLiteral("blocking.writingTrackProgress"),
                                      {{QStringLiteral("current"), m_progress->currentTrackNumber},
                                       {QStringLiteral("total"), m_progress->totalTracks}}));
        m_folder->setText(translate(QStringLiteral("blocking.folderLabel")) + QLatin1Char(' ') +
                          m_progress->outputFolderName);
        m_file->setText(several ? writingFilesText(m_progress->writingFileNames)
                                : translate(QStringLiteral("blocking.fileLabel")) +
                                      QLatin1Char(' ') + m_progress->outputFileName);
        percent = finishedSharePercent(*m_progress);
    } else {
        m_body->setText(
            translate(ui ? ui->descriptionKey : QStringLiteral("blocking.genericDescription")));
    }
    m_folder->setVisible(trackExport);
    m_file->setVisible(trackExport);
    if (percent) {
        m_bar->setRange(0, 100);
        m_bar->setValue(*percent);
        m_percent->setText(QString::number(*percent) + QLatin1Char('%'));
    } else {
        m_bar->setRange(0, 0); // indeterminate
    }
    m_percent->setVisible(percent.has_value());
    // Only a track export job can be cancelled.
    m_cancel->setVisible(job->kind == job_kinds::kExportTracks);
    // The geometry is refreshed every time so the overlay keeps covering a resized parent.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    const bool wasVisible = isVisible();
    show();
    raise();
    // Focus is taken only when the overlay becomes visible, not on every later refresh.
    if (!wasVisible)
        setFocus();
}

// A translucent fill, darker in dark mode.
void BlockingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = colorModeFor(this) == ColorMode::Dark;
    painter.fillRect(rect(), dark ? QColor(0, 0, 0, 130) : QColor(15, 23, 42, 70));
}

void BlockingOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_cancel->isVisible())
        emit cancelRequested();
    // Every key is accepted, so none reaches the widgets beneath.
    event->accept();
}

void BlockingOverlay::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from reaching the parent.
    event->accept();
}

} // namespace tessaly::ui
