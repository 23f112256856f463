/*
 * Shows the planned tracks as a list, with a header holding an analysis spinner, the track count
 * and undo-moves and export buttons, and a footer holding track-number position segments and a
 * file-boundary mode box. TrackListModel reads every row straight from the workspace and refreshes
 * as a whole: a reset when the count changes, otherwise one dataChanged over all rows. TrackPanel
 * routes play, stop, cut actions and Alt shortcuts to the workspace's preview and cut-moving
 * calls, writes footer choices into the project settings, and reruns refresh when the workspace,
 * the export flow or the theme changes.
 */
#include "ui/views/panels/track_panel.h"

#include "ui/engine/job_scheduler.h"
#include "ui/engine/job_views.h"
#include "ui/export/preview_player.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/session/workspace.h"
#include "ui/sources/analysis_pipeline.h"
#include "ui/sources/audio_library.h"
#include "ui/views/icons.h"
#include "ui/views/list_row.h"
#include "ui/views/panels/panel_texts.h"
#include "ui/views/row_list_view.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace tessaly::ui {

namespace {

// A small turning arc, shown while the required analysis runs.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        setAccessibleName(translate(QStringLiteral("audio.analysisPending")));
        // 40 ms ticks advance the phase by 0.04, a full turn every 25 ticks, about one second.
        m_timer.setInterval(40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_phase = std::fmod(m_phase + 0.04, 1.0);
            update();
        });
    }

protected:
    // The timer runs only while the spinner is shown.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSpinner(painter, QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5),
                     colorTokens(colorModeFor(this)).accent, m_phase);
    }

private:
    QTimer m_timer;
    double m_phase = 0;
};

} // namespace

TrackListModel::TrackListModel(Workspace& workspace, QObject* parent)
    : QAbstractListModel(parent), m_workspace(workspace) {
    refresh();
}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : m_count;
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    const auto& tracks = m_workspace.tracks();
    // m_count changes only in refresh, so rows past the current track list answer nothing.
    if (!index.isValid() || index.row() >= tracks.size())
        return {};
    const PlannedTrack& track = tracks[index.row()];
    // Fills the {number} placeholder in the play, stop and cut labels.
    const QVariantMap number{{QStringLiteral("number"), track.trackNumber}};
    switch (role) {
    case Qt::DisplayRole:
        return track.title;
    case row_role::Secondary:
        return rowTexts(index.row()).subtitle;
    case row_role::LeadingMark:
        return rowTexts(index.row()).leadingMark;
    case Qt::ToolTipRole:
        return rowTexts(index.row()).tooltip;
    case row_role::Playing:
        return m_workspace.preview().playingTrackIndex() == index.row();
    case row_role::PlayLabel:
        return translate(QStringLiteral("tracks.play"), number);
    case row_role::StopLabel:
        return translate(QStringLiteral("tracks.stop"), number);
    case row_role::PlayEnabled:
        // Play is enabled only when the library holds audio files.
        return !m_workspace.library().audioFiles().isEmpty();
    case row_role::Actions:
        return cutActions(index.row());
    case Qt::AccessibleTextRole:
        return rowAccessibleText(index);
    case Qt::AccessibleDescriptionRole:
        return rowActionLabel(index);
    case row_role::Key:
        return index.row();
    default:
        return {};
    }
}

QVariantList TrackListModel::cutActions(int row) const {
    // The cut before a track: every track but the first starts at one.
    if (row <= 0)
        return {};
    const QVariantMap number{{QStringLiteral("number"), m_workspace.tracks()[row].trackNumber}};
    // Uses the flag cached by refresh rather than recomputing it for each row.
    const bool idle = m_cutsMovable;
    const bool hearing = m_workspace.preview().playingCutIndex() == row;
    const auto action = [&](const char* id, const QString& glyph, const QString& key, bool enabled,
                            bool active = false) {
        return QVariantMap{{row_action::kId, QString::fromLatin1(id)},
                           {row_action::kGlyph, glyph},
                           {row_action::kLabel, translate(key, number)},
                           {row_action::kEnabled, enabled},
                           {row_action::kActive, active}};
    };
    // Moves are enabled only when idle and when the workspace allows that direction; while this
    // row's cut is playing, the hear action shows a stop glyph and label and is marked active.
    return {action(kMoveCutEarlier, QStringLiteral("◂"), QStringLiteral("trackReview.moveEarlier"),
                   idle && m_workspace.canMoveCut(row, -1)),
            action(kHearCut, hearing ? QStringLiteral("■") : QStringLiteral("✂"),
                   hearing ? QStringLiteral("trackReview.stopCut")
                           : QStringLiteral("trackReview.hearCut"),
                   !m_workspace.library().audioFiles().isEmpty(), hearing),
            action(kMoveCutLater, QStringLiteral("▸"), QStringLiteral("trackReview.moveLater"),
                   idle && m_workspace.canMoveCut(row, +1))};
}

TrackRowTexts TrackListModel::rowTexts(int row) const {
    const TrackPlan& plan = m_workspace.plan();
    // value(row) falls back to a default review when the plan has none for that row.
    const TrackReview review = plan.reviews.value(row);
    return trackRowTexts(plan.tracks[row], review, m_workspace.isCutMoved(row),
                         m_workspace.settings().settings().silenceMinDurationSeconds);
}

void TrackListModel::refresh() {
    // Asked of every row in view on every change: answered once per change
    // (the readiness behind it looks at every file).
    m_cutsMovable = !m_workspace.exportFlow().exportRunning() && m_workspace.canStartTrackExport();
    const int count = int(m_workspace.tracks().size());
    // A new count resets the model; the same count repaints every row, so texts, playing state and
    // actions update. With zero rows nothing is emitted.
    if (count != m_count) {
        beginResetModel();
        m_count = count;
        endResetModel();
    } else if (m_count > 0) {
        emit dataChanged(index(0), index(m_count - 1));
    }
}

TrackPanel::TrackPanel(Workspace& workspace, QWidget* parent)
    : ListPanel(parent), m_workspace(workspace), m_model(new TrackListModel(workspace, this)) {
    setObjectName(QStringLiteral("trackPanel"));

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_spinner = new Spinner(header);
    m_heading = makeLabel(QString(), QStringLiteral("heading"), header);
    m_export =
        makeButton(translate(QStringLiteral("tracks.export")), QStringLiteral("primary"), header);
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_undoMoves = makeButton(translate(QStringLiteral("trackReview.undoMoves")), QString(), header);
    m_undoMoves->setObjectName(QStringLiteral("undoMovesButton"));
    // Hidden until refresh finds moved cuts.
    m_undoMoves->hide();
    row->addWidget(m_spinner);
    row->addWidget(m_heading);
    row->addStretch(1);
    row->addWidget(m_undoMoves);
    row->addWidget(m_export);
    setHeader(header);

    auto* footer = new QWidget(this);
    auto* bottom = new QHBoxLayout(footer);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(12);
    auto* segments = new QFrame(footer);
    m_segments = segments;
    segments->setObjectName(QStringLiteral("numberPosition"));
    segments->setAccessibleName(translate(QStringLiteral("tracks.numberPositionLabel")));
    segments->setToolTip(translate(QStringLiteral("tracks.numberPositionHint")));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    // The group is exclusive by default, so checking one position unchecks the other.
    m_position = new QButtonGroup(this);
    m_before = new QPushButton(translate(QStringLiteral("tracks.numberPositionBefore")), segments);
    m_after = new QPushButton(translate(QStringLiteral("tracks.numberPositionAfter")), segments);
    for (QPushButton* button : {m_before, m_after}) {
        button->setCheckable(true);
        button->setProperty("role", QStringLiteral("segment"));
        // Each segment repeats the frame's tooltip.
        button->setToolTip(segments->toolTip());
        button->setCursor(Qt::PointingHandCursor);
        m_position->addButton(button);
        segmentRow->addWidget(button);
    }
    bottom->addWidget(segments);
    bottom->addStretch(1);
    m_boundary = new BoundaryModeBox(footer);
    m_boundary->setObjectName(QStringLiteral("track-file-boundary-mode"));
    m_boundary->setAccessibleName(translate(QStringLiteral("tracks.fileBoundaryModeLabel")));
    m_boundary->setMaximumWidth(280);
    m_boundary->setMinimumWidth(120);
    m_boundary->setMinimumContentsLength(40); // asks for the full 280 pixels, shrinks first
    // The footer's controls are the extra-small size.
    m_boundary->setStyleSheet(QStringLiteral("QComboBox { font-size: 12px; }"));
    m_boundary->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bottom->addWidget(m_boundary, 1);
    setFooter(footer);

    setListLabel(translate(QStringLiteral("tracks.listLabel")));
    setModel(m_model);
    // Track order comes from the plan, so rows cannot be dragged.
    list()->setReorderEnabled(false);

    ProjectSettingsState& settings = workspace.settings();
    // The settings object is the context, so these connections end with it.
    connect(m_before, &QPushButton::clicked, &settings,
            [&settings] { settings.setTrackNumberPosition(TrackNumberPosition::Before); });
    connect(m_after, &QPushButton::clicked, &settings,
            [&settings] { settings.setTrackNumberPosition(TrackNumberPosition::After); });
    connect(m_boundary, &QComboBox::activated, this, [this](int index) {
        ProjectSettingsState& settings = m_workspace.settings();
        // The chapters choice sets cutAtChapters only and leaves the per-file split untouched; any
        // other choice clears chapters and splits per file only for kSplitIndex.
        if (index == BoundaryModeBox::kChaptersIndex) {
            settings.setCutAtChapters(true);
            return;
        }
        settings.setCutAtChapters(false);
        settings.setDeriveTracksSeparatelyForEachFile(index == BoundaryModeBox::kSplitIndex);
    });
    connect(m_export, &QPushButton::clicked, this, &TrackPanel::exportRequested);
    connect(list(), &RowListView::playClicked, this, [this](int row) {
        const auto& tracks = m_workspace.tracks();
        // Ignores rows outside the current list, and plays nothing when no audio is loaded.
        if (row < 0 || row >= tracks.size() || m_workspace.library().audioFiles().isEmpty())
            return;
        m_workspace.preview()
            .handleTrackPreview(tracks[row], row)
            .then([] {}, [](const std::exception&) {});
    });
    connect(list(), &RowListView::stopClicked, this,
            [this](int) { m_workspace.preview().handleStopPlayback(); });
    connect(list(), &RowListView::actionClicked, this, &TrackPanel::runCutAction);
    const auto shortcut = [this](const QKeySequence& keys, const char* action) {
        // A window shortcut fires wherever focus is within this window.
        auto* key = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, action] {
            const int row = currentTrackRow();
            // Row 0 has no cut before it, and -1 means no current row.
            if (row > 0)
                runCutAction(row, QString::fromLatin1(action));
        });
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), kMoveCutEarlier);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), kMoveCutLater);
    shortcut(QKeySequence(Qt::ALT | Qt::Key_C), kHearCut);
    connect(m_undoMoves, &QPushButton::clicked, this, [this] { m_workspace.undoMovedCuts(); });
    connect(&workspace, &Workspace::changed, this, &TrackPanel::refresh);
    // Scheduler changes do not refresh directly; they are passed to m_jobChanges, and refresh
    // calls its done().
    connect(&workspace.scheduler(), &JobScheduler::changed, this,
            [this] { m_jobChanges.request(); });
    connect(&workspace.exportFlow(), &TrackExportFlow::changed, this, &TrackPanel::refresh);
    refresh();
}

int TrackPanel::currentTrackRow() const {
    const QModelIndex current = list()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TrackPanel::runCutAction(int row, const QString& action) {
    const auto& tracks = m_workspace.tracks();
    // Row 0 has no cut before it, so it takes no cut action.
    if (row <= 0 || row >= tracks.size())
        return;
    if (action == QLatin1String(kHearCut)) {
        // Hearing a cut that is already playing stops it instead.
        if (m_workspace.preview().playingCutIndex() == row) {
            m_workspace.preview().handleStopPlayback();
            return;
        }
        if (m_workspace.library().audioFiles().isEmpty())
            return;
        m_workspace.preview()
            .handleCutPreview(tracks[row - 1], tracks[row], row)
            .then([] {}, [](const std::exception&) {});
        return;
    }
    // Same test as the model's m_cutsMovable, so an action refused here is also disabled in its
    // row.
    if (m_workspace.exportFlow().exportRunning() || !m_workspace.canStartTrackExport())
        return;
    // Any action other than moving earlier counts as moving later.
    const int direction = action == QLatin1String(kMoveCutEarlier) ? -1 : +1;
    if (m_workspace.moveCut(row, direction))
        list()->setCurrentIndex(m_model->index(row));
}

QString TrackPanel::headingText() const {
    return m_heading->text();
}

bool TrackPanel::isSpinnerVisible() const {
    // Checked relative to the panel, so it reports the spinner's own state even when the panel
    // itself is hidden.
    return m_spinner->isVisibleTo(this);
}

bool TrackPanel::exportAllowed() const {
    // Export needs tracks, a workspace ready to start, no required analysis running and no export
    // already running.
    return !m_workspace.tracks().isEmpty() && m_workspace.canStartTrackExport() &&
           !hasActiveRequiredAnalysis(m_workspace.scheduler()) &&
           !m_workspace.exportFlow().exportRunning();
}

void TrackPanel::refresh() {
    m_jobChanges.done();
    m_model->refresh();
    const bool pending = m_workspace.analysis().requiredAnalysisReadiness().pending;
    m_spinner->setVisible(pending);
    // While analysis is pending, the heading shows a count of 0.
    const int count = pending ? 0 : int(m_workspace.tracks().size());
    m_heading->setText(
        translate(QStringLiteral("tracks.count"), {{QStringLiteral("count"), count}}));
    m_export->setEnabled(exportAllowed());
    m_undoMoves->setVisible(!m_workspace.movedCuts().isEmpty());
    // The undo button is visible whenever moves exist but is disabled during an export.
    m_undoMoves->setEnabled(!m_workspace.exportFlow().exportRunning());
    const ProjectSettings& settings = m_workspace.settings().settings();
    m_before->setChecked(settings.trackNumberPosition == TrackNumberPosition::Before);
    m_after->setChecked(settings.trackNumberPosition == TrackNumberPosition::After);
    m_boundary->showMode(settings.deriveTracksSeparatelyForEachFile, settings.cutAtChapters,
                         anySourceHasChapters(m_workspace.library().audioFiles()));
    styleSegments();
}

void TrackPanel::styleSegments() {
    const ColorMode mode = colorModeFor(this);
    // The stylesheet is rebuilt only when the colour mode differs from the last one applied, so
    // most refreshes skip it.
    if (m_segmentMode == int(mode))
        return;
    m_segmentMode = int(mode);
    const ColorTokens& t = colorTokens(mode);
    m_segments->setStyleSheet(
        QStringLiteral(
            "QFrame#numberPosition { background: %1; border: 1px solid %2; border-radius: 8px; }"
            "QPushButton { background: transparent; border: 1px solid transparent; border-radius: "
            "6px;"
            " padding: 2px 10px; font-size: 12px; color: %3; min-height: 20px; }"
            "QPushButton:hover { color: %4; }"
            "QPushButton:checked { background: %5; border-color: %2; color: %4; font-weight: 600; "
            "}")
            .arg(t.surfaceMuted.name(), t.border.name(), t.textMuted.name(), t.text.name(),
                 t.surface.name()));
}

void TrackPanel::changeEvent(QEvent* event) {
    ListPanel::changeEvent(event);
    // A palette or style change reruns refresh, which restyles the segments and repaints every
    // row.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

} // namespace tessaly::ui
