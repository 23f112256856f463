/*
 * Builds the toolbar row: the title field, the track length control, the export format and
 * encoding preset boxes, and the help button, all placed in a FlowLayout. User edits go straight
 * to the workspace settings, and refresh then drives every widget back from the settings state.
 * refresh runs on workspace changes and on export flow changes, and it ignores calls that arrive
 * while it is already running. The preset list depends on the chosen format and on the imported
 * file paths.
 */
#include "ui/views/panels/toolbar.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/session/workspace.h"
#include "ui/sources/audio_library.h"
#include "ui/views/choice_box.h"
#include "ui/views/icons.h"
#include "ui/views/panels/flow_layout.h"
#include "ui/views/panels/track_length_control.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaly::ui {

namespace {

// A control with its small label above it.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    // The trailing stretch keeps the label and control at the top when the flow line is taller
    // than this box.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(makeLabel(label, QStringLiteral("small"), box));
    layout->addWidget(control);
    layout->addStretch(1);
    // The control gets the visible label text as its accessible name.
    control->setAccessibleName(label);
    return box;
}

// Rebuilds a choice box only when its ids change, so an open list stays open
// while unrelated state (the analysis) moves on.
void setChoices(QComboBox* box, const QStringList& ids, QString (*label)(const QString&)) {
    // The stored ids are compared in order. When they match, only the texts are updated, so an
    // open list and its selection are left alone.
    QStringList current;
    for (int i = 0; i < box->count(); ++i)
        current << box->itemData(i).toString();
    if (current == ids) {
        for (int i = 0; i < box->count(); ++i)
            if (const QString text = label(ids[i]); box->itemText(i) != text)
                box->setItemText(i, text);
        return;
    }
    // When the ids differ, the box is rebuilt and clear drops the selection; refresh sets the
    // current index again afterwards.
    box->clear();
    for (const QString& id : ids)
        box->addItem(label(id), id);
}

} // namespace

Toolbar::Toolbar(Workspace& workspace, QWidget* parent)
    : QFrame(parent), m_workspace(workspace), m_title(new QLineEdit(this)),
      m_trackLength(new TrackLengthControl(this)), m_format(new ChoiceBox(this)),
      m_preset(new ChoiceBox(this)),
      m_help(makeIconButton(translate(QStringLiteral("help.openButton")), this)) {
    setObjectName(QStringLiteral("toolbar"));
    applyCardStyle(this);
    // A margin of 16 (12 at top and bottom), 20 pixels between items and 12 between lines.
    auto* flow = new FlowLayout(this, 16, 20, 12);

    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaximumWidth(280);
    m_title->setMinimumWidth(200);
    m_title->setPlaceholderText(translate(QStringLiteral("app.titlePlaceholder")));
    m_title->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_title->setAcceptDrops(false); // dropped files go to the audio list
    // The filter watches the title field for losing focus; see eventFilter.
    m_title->installEventFilter(this);
    flow->addWidget(labelled(translate(QStringLiteral("app.titleLabel")), m_title, this));
    flow->addWidget(m_trackLength);

    m_format->setObjectName(QStringLiteral("audio-export-format"));
    m_format->setFixedWidth(95);
    flow->addWidget(labelled(translate(QStringLiteral("app.exportFormatLabel")), m_format, this));
    m_preset->setObjectName(QStringLiteral("audio-encoding-preset"));
    m_preset->setFixedWidth(220);
    flow->addWidget(labelled(translate(QStringLiteral("app.encodingPresetLabel")), m_preset, this));

    m_help->setObjectName(QStringLiteral("openHelp"));
    m_help->setIconSize(QSize(20, 20));
    m_help->setIcon(makeIcon(IconKind::Help, colorTokens(colorModeFor(this)).textMuted, 20));
    flow->addWidget(m_help);
    // The help button is added last, so it is the item the layout keeps at the right end.
    flow->setLastAtEnd(true);

    ProjectSettingsState& settings = workspace.settings();
    // The state may reject or rewrite what was typed ("." alone is no title)
    // without changing, so the field is brought back to it after every edit.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& typed) {
        m_workspace.settings().setTitle(typed);
        showTitleState();
    });
    connect(m_trackLength, &TrackLengthControl::trackDurationSecondsChanged, &settings,
            &ProjectSettingsState::setTargetTrackLengthSeconds);
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        // The chosen format id is passed together with the paths of the imported files.
        m_workspace.settings().setAudioExportFormat(m_format->itemData(index).toString(),
                                                    importedPaths());
    });
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        m_workspace.settings().setAudioEncodingPreset(m_preset->itemData(index).toString(),
                                                      importedPaths());
    });
    connect(m_help, &QToolButton::clicked, this, &Toolbar::helpRequested);
    connect(&workspace, &Workspace::changed, this, &Toolbar::refresh);
    connect(&workspace.exportFlow(), &TrackExportFlow::changed, this, &Toolbar::refresh);
    refresh();
}

QStringList Toolbar::importedPaths() const {
    QStringList paths;
    for (const auto& file : m_workspace.library().audioFiles())
        paths << file.path;
    return paths;
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event) {
    // A context menu taking the focus is no leaving of the field.
    if (watched == m_title && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        m_workspace.settings().normalizeTitleOnBlur();
    return QFrame::eventFilter(watched, event);
}

void Toolbar::showTitleState() {
    // Keep the cursor where the person is typing.
    const QString title = m_workspace.settings().settings().titleState.value;
    // setText would move the cursor to the end, so the text is replaced only when it differs, and
    // the cursor is clamped to the new length. For example, with "ab." typed and the state "ab",
    // the cursor goes from 3 to 2.
    if (m_title->text() != title) {
        const int cursor = m_title->cursorPosition();
        m_title->setText(title);
        m_title->setCursorPosition(std::min<int>(cursor, title.size()));
    }
}

void Toolbar::refresh() {
    // A call that arrives while refresh is running, such as one raised by a signal from the
    // updates below, returns at once.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const ProjectSettings& settings = m_workspace.settings().settings();
    const bool exporting = m_workspace.exportFlow().exportRunning();
    const bool hasAudio = !m_workspace.library().audioFiles().isEmpty();

    showTitleState();
    m_title->setEnabled(!exporting);

    m_trackLength->setTrackDurationSeconds(settings.targetTrackLengthSeconds);
    m_trackLength->setEnabled(!exporting);

    const std::optional<ExportChoice> choice = settings.audioExport;
    setChoices(m_format, visibleExportFormatIds(), &exportFormatLabel);
    // When there is no choice, or its format is not among the visible ids, the index is -1 and
    // nothing is selected.
    m_format->setCurrentIndex(choice ? m_format->findData(choice->format) : -1);
    // The format can be chosen only while audio is imported and no export is running.
    m_format->setEnabled(!exporting && hasAudio);

    // With no export choice the preset list is emptied; otherwise it holds the presets offered for
    // the format and the imported files.
    setChoices(m_preset, choice ? offeredPresets(choice->format, importedPaths()) : QStringList(),
               &encodingPresetLabel);
    if (choice) {
        m_preset->setCurrentIndex(m_preset->findData(choice->encodingPreset));
        m_preset->setDetail(encodingPresetDescription(choice->encodingPreset));
    } else {
        m_preset->setDetail(QString());
    }
    // Presets stay disabled until a format has been chosen, and during an export.
    m_preset->setEnabled(!exporting && choice.has_value());

    m_refreshing = false;
}

void Toolbar::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The help icon is drawn in a fixed colour, so a palette or style change redraws it in the
    // theme's muted text colour.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_help->setIcon(makeIcon(IconKind::Help, colorTokens(colorModeFor(this)).textMuted, 20));
}

} // namespace tessaly::ui
