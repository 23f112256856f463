/*
 * Shows the workspace's audio files as a list model inside a panel with import and clear buttons,
 * a heading with the file count and total duration, and two sliders for silence detection. The
 * panel's refresh, run on every workspace or export-flow change, resyncs the model, enables the
 * buttons and pushes the stored settings into the sliders. Play, stop and reorder requests from
 * the list are resolved by row into the library's audio files and passed to the preview player or
 * the library. The sliders emit drafts while dragged and commits otherwise, wired to the project
 * settings' draft and commit setters.
 */
#include "ui/views/panels/audio_list_panel.h"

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

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <cmath>

namespace tessaly::ui {

AudioListModel::AudioListModel(Workspace& workspace, QObject* parent)
    : QAbstractListModel(parent), m_workspace(workspace) {
    // Takes the first snapshot of the file ids.
    refresh();
}

int AudioListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant AudioListModel::data(const QModelIndex& index, int role) const {
    // Rows are looked up by position in the library's current file list.
    const auto& files = m_workspace.library().audioFiles();
    if (!index.isValid() || index.row() >= files.size())
        return {};
    const AudioFileEntry& entry = files[index.row()];
    const AnalysisPipeline& analysis = m_workspace.analysis();
    // Computed once per call because several roles depend on it.
    const bool silencePending = analysis.pendingSilenceFileIds().contains(entry.id);
    switch (role) {
    case Qt::DisplayRole:
        return fileNameOf(entry.path);
    case Qt::ToolTipRole: {
        const QString tip = audioRowTexts(entry, silencePending).tooltip;
        // An empty tooltip is returned as a null variant, so no tooltip shows.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case row_role::Secondary:
        return audioRowTexts(entry, silencePending).subtitle;
    case row_role::LeadingMark:
        // The mark and ErrorStyle follow the same rule: any recorded analysis failure kind.
        return entry.analysisFailureKinds.isEmpty() ? QVariant() : QVariant(QStringLiteral("🛑"));
    case row_role::ErrorStyle:
        return !entry.analysisFailureKinds.isEmpty();
    case row_role::Pending:
        return analysis.pendingAnalysisFileIds().contains(entry.id);
    case row_role::Playing:
        return m_workspace.preview().playingAudioId() == entry.id;
    case row_role::PlayLabel:
        // The labels carry the file name so each row's buttons are told apart.
        return translate(QStringLiteral("audio.play"),
                         {{QStringLiteral("name"), fileNameOf(entry.path)}});
    case row_role::StopLabel:
        return translate(QStringLiteral("audio.stop"),
                         {{QStringLiteral("name"), fileNameOf(entry.path)}});
    case row_role::PlayEnabled:
        return true;
    case Qt::AccessibleTextRole:
        return rowAccessibleText(index);
    case Qt::AccessibleDescriptionRole:
        return rowActionLabel(index);
    case row_role::Key:
        // The id stays with the file across reorders, unlike the row number.
        return entry.id;
    default:
        return {};
    }
}

void AudioListModel::refresh() {
    QStringList ids;
    for (const auto& entry : m_workspace.library().audioFiles())
        ids << entry.id;
    // Adding, removing or reordering files resets the model; with the same ids only the row data
    // is reported as changed.
    if (ids != m_ids) {
        beginResetModel();
        m_ids = ids;
        endResetModel();
    } else if (!m_ids.isEmpty()) {
        // The list repaints only the rows in view that look different.
        emit dataChanged(index(0), index(int(m_ids.size()) - 1));
    }
}

PauseSlider::PauseSlider(const QString& label, double minimum, double maximum, double stepSize,
                         QString valueKey, QWidget* parent)
    : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)),
      m_value(makeLabel(QString(), QStringLiteral("small"), this)), m_minimum(minimum),
      m_step(stepSize), m_valueKey(std::move(valueKey)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* name = makeLabel(label, QStringLiteral("small"), this);
    top->addWidget(name);
    top->addStretch(1);
    top->addWidget(m_value);
    layout->addLayout(top);
    layout->addWidget(m_slider);
    // The slider counts steps: −60 to −10 by 5 gives 0 to 10; 0.1 to 5 by 0.1 gives lround(48.99…)
    // = 49, so 0 to 49.
    m_slider->setRange(0, int(std::lround((maximum - minimum) / stepSize)));
    // Arrow and page keys both move exactly one step.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(label);
    setMaximumWidth(200);
    setMinimumWidth(120);

    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // setShownValue sets m_updating, so pushing the stored value back into the slider emits
        // neither a draft nor a commit.
        if (m_updating)
            return;
        const double value = valueAt(position);
        m_value->setText(valueText());
        // While the handle is held each move is a draft and the release commits the final value;
        // keyboard and click changes commit at once.
        if (m_slider->isSliderDown())
            emit draftChanged(value);
        else
            emit committed(value);
    });
    connect(m_slider, &QSlider::sliderReleased, this,
            [this] { emit committed(valueAt(m_slider->value())); });
}

double PauseSlider::valueAt(int position) const {
    // Whole steps from the minimum, without the drift of repeated additions.
    return std::round((m_minimum + position * m_step) * 1000.0) / 1000.0;
}

double PauseSlider::shownValue() const {
    return valueAt(m_slider->value());
}

QString PauseSlider::valueText() const {
    return translate(m_valueKey, {{QStringLiteral("value"), formatNumber(shownValue())}});
}

void PauseSlider::setShownValue(double value) {
    if (m_slider->isSliderDown())
        return; // the pointer owns the position while dragging
    m_updating = true;
    // The value maps back to a position: −45 dB gives 3; QSlider clamps anything outside its
    // range.
    m_slider->setValue(int(std::lround((value - m_minimum) / m_step)));
    m_updating = false;
    // The label is set here because the valueChanged handler returned early.
    m_value->setText(valueText());
}

AudioListPanel::AudioListPanel(Workspace& workspace, QWidget* parent)
    : ListPanel(parent), m_workspace(workspace), m_model(new AudioListModel(workspace, this)) {
    setObjectName(QStringLiteral("audioPanel"));

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_import =
        makeButton(translate(QStringLiteral("audio.import")), QStringLiteral("primary"), header);
    m_clear = makeIconButton(translate(QStringLiteral("audio.clearAudioList")), header);
    setTrashIcon();
    m_heading = makeLabel(QString(), QStringLiteral("heading"), header);
    m_heading->setTextFormat(Qt::PlainText);
    row->addWidget(m_import);
    row->addWidget(m_clear);
    row->addStretch(1);
    row->addWidget(m_heading);
    setHeader(header);

    auto* footer = new QWidget(this);
    auto* sliders = new QHBoxLayout(footer);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(16);
    // Threshold in decibels from −60 to −10; minimum silence in seconds from 0.1 to 5.
    m_threshold = new PauseSlider(translate(QStringLiteral("audio.backgroundNoise")), -60, -10, 5,
                                  QStringLiteral("audio.decibelValue"), footer);
    m_minimumSilence = new PauseSlider(translate(QStringLiteral("audio.minimumSilence")), 0.1, 5,
                                       0.1, QStringLiteral("audio.secondsValue"), footer);
    sliders->addWidget(m_threshold, 1);
    sliders->addWidget(m_minimumSilence, 1);
    setFooter(footer);

    setListLabel(translate(QStringLiteral("audio.listLabel")));
    setDropTarget(true);
    setModel(m_model);
    list()->setReorderEnabled(true);

    ProjectSettingsState& settings = workspace.settings();
    connect(m_threshold, &PauseSlider::draftChanged, &settings,
            &ProjectSettingsState::setSilenceThresholdDbDraft);
    connect(m_threshold, &PauseSlider::committed, &settings,
            &ProjectSettingsState::commitSilenceThresholdDb);
    connect(m_minimumSilence, &PauseSlider::draftChanged, &settings,
            &ProjectSettingsState::setSilenceMinDurationSecondsDraft);
    connect(m_minimumSilence, &PauseSlider::committed, &settings,
            &ProjectSettingsState::commitSilenceMinDurationSeconds);

    connect(m_import, &QPushButton::clicked, this, &AudioListPanel::importRequested);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_workspace.clearAll(); });
    connect(list(), &RowListView::playClicked, this, &AudioListPanel::onPlay);
    connect(list(), &RowListView::stopClicked, this,
            [this](int) { m_workspace.preview().handleStopPlayback(); });
    connect(list(), &RowListView::reorderRequested, this, [this](int from, int to) {
        const auto& files = m_workspace.library().audioFiles();
        // Only the source row is checked; the target goes to the library as given.
        if (from < 0 || from >= files.size())
            return;
        // The file is named by id, so the library moves the right file however rows shift.
        m_workspace.library().reorderAudioFiles(files[from].id, to);
    });
    connect(&workspace, &Workspace::changed, this, &AudioListPanel::refresh);
    // Export state changes also refresh, since import and clear are disabled while an export runs.
    connect(&workspace.exportFlow(), &TrackExportFlow::changed, this, &AudioListPanel::refresh);
    refresh();
}

QString AudioListPanel::headingText() const {
    return m_heading->text();
}

QRectF AudioListPanel::dropAreaInWindow() const {
    // The list body is the drop area while visible; otherwise the whole panel is.
    QWidget* area =
        body()->isVisible() ? static_cast<QWidget*>(body()) : const_cast<AudioListPanel*>(this);
    const QPoint topLeft = area->mapTo(window(), QPoint(0, 0));
    // The rectangle is in the top-level window's coordinates.
    return QRectF(QRect(topLeft, area->size()));
}

void AudioListPanel::onPlay(int row) {
    const auto& files = m_workspace.library().audioFiles();
    if (row < 0 || row >= files.size())
        return;
    m_workspace.preview()
        .handleAudioFilePlayback(files[row])
        .then([] {}, [](const std::exception&) {});
}

void AudioListPanel::refresh() {
    m_model->refresh();
    const auto& files = m_workspace.library().audioFiles();
    const bool exporting = m_workspace.exportFlow().exportRunning();
    m_import->setEnabled(!exporting);
    // Clear is off during an export and when there is nothing to clear.
    m_clear->setEnabled(!exporting && !files.isEmpty());
    QString heading = translate(QStringLiteral("audio.filesCount"),
                                {{QStringLiteral("count"), int(files.size())}});
    const QString total = totalDurationText(files);
    // The total is appended after a bullet only when totalDurationText returns something.
    if (!total.isEmpty())
        heading += QStringLiteral(" • ") + total;
    m_heading->setText(heading);
    // setShownValue leaves a slider alone while its handle is being dragged.
    m_threshold->setShownValue(m_workspace.settings().silenceThresholdDbValue());
    m_minimumSilence->setShownValue(m_workspace.settings().silenceMinDurationSecondsValue());
}

void AudioListPanel::changeEvent(QEvent* event) {
    ListPanel::changeEvent(event);
    // The icon is rebuilt on palette or style changes, since its colours come from the current
    // colour mode.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        setTrashIcon();
}

void AudioListPanel::setTrashIcon() {
    // A disabled trash button must read as unavailable in both modes.
    const ColorTokens& tokens = colorTokens(colorModeFor(this));
    QIcon icon = makeIcon(IconKind::Trash, tokens.textMuted, 18);
    QColor faded = tokens.textMuted;
    faded.setAlphaF(0.35);
    // The disabled state gets its own pixmap at 35 % opacity.
    icon.addPixmap(makeIcon(IconKind::Trash, faded, 18).pixmap(18), QIcon::Disabled);
    m_clear->setIcon(icon);
}

} // namespace tessaly::ui
