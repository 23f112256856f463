/*
 * Lays out the main window: a root column with the work area (a toolbar above a box holding two
 * list panels) and the inspector below it, plus a notification area and overlays placed over
 * everything. Every slot is filled through replaceSlot, which retires the old widget, inserts the
 * new one and re-places the floating layers. The width decides the arrangement: from
 * kMediumBreakpoint up, the panels sit side by side with more padding and a taller inspector;
 * narrower windows stack them. The constructor fills each slot with a placeholder card, so the
 * frame is complete before the real panels arrive.
 */
#include "ui/views/main_frame.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/views/list_panel.h"
#include "ui/views/notifications.h"
#include "ui/views/splash.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

namespace tessaly::ui {

namespace {
constexpr int kNarrowPadding = 12;
constexpr int kMediumPadding = 16;
constexpr int kGap = 16;
constexpr int kInspectorNarrowHeight = 220;
constexpr int kInspectorMediumHeight = 280;
} // namespace

QWidget* makePlaceholderCard(const QString& objectName, int minimumHeight) {
    auto* card = makeCard(nullptr);
    card->setObjectName(objectName);
    // A minimum height of zero or less leaves the card's own minimum in place.
    if (minimumHeight > 0)
        card->setMinimumHeight(minimumHeight);
    return card;
}

QWidget* makeToolbarPlaceholder() {
    auto* card = makeCard(nullptr);
    card->setObjectName(QStringLiteral("toolbarPlaceholder"));
    card->setMinimumHeight(64);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    row->addWidget(new LogoView(32, card));
    row->addWidget(
        makeLabel(translate(QStringLiteral("appName")), QStringLiteral("heading"), card));
    row->addStretch(1);
    return card;
}

QWidget* makeEmptyListPanel(const QString& objectName, const QString& headingKey,
                            const QString& labelKey) {
    auto* panel = new ListPanel;
    panel->setObjectName(objectName);
    // The heading is translated with a count of 0, for a message that takes a count.
    const QVariantMap none{{QStringLiteral("count"), 0}};
    panel->setHeader(makePanelHeader(
        makeLabel(translate(headingKey, none), QStringLiteral("heading"), nullptr), panel));
    panel->setListLabel(translate(labelKey));
    return panel;
}

MainFrame::MainFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainFrame"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    m_workArea = new QWidget(this);
    m_workArea->setObjectName(QStringLiteral("workArea"));
    m_workLayout = new QVBoxLayout(m_workArea);
    m_workLayout->setSpacing(kGap);
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight);
    m_columns->setSpacing(kGap);
    // The column box gets its parent here, as a nested layout of the work area.
    m_workLayout->addLayout(m_columns, 1);
    m_root->addWidget(m_workArea, 1);

    m_notifications = new NotificationArea(this);
    setToolbar(makeToolbarPlaceholder());
    setAudioPanel(makeEmptyListPanel(QStringLiteral("audioPanelPlaceholder"),
                                     QStringLiteral("audio.filesCount"),
                                     QStringLiteral("audio.listLabel")));
    setTrackPanel(makeEmptyListPanel(QStringLiteral("trackPanelPlaceholder"),
                                     QStringLiteral("tracks.count"),
                                     QStringLiteral("tracks.listLabel")));
    applyBreakpoint(true);
}

QWidget* MainFrame::replaceSlot(QPointer<QWidget>& slot, QWidget* widget, QBoxLayout* layout,
                                int index, int stretch) {
    // The old widget is removed from the layout first, so the index counts only current widgets.
    // It is hidden at once because deleteLater only runs from the event loop. A QPointer whose
    // widget was deleted elsewhere is null, and then removal is skipped.
    if (slot) {
        layout->removeWidget(slot);
        slot->deleteLater();
        slot->hide();
    }
    slot = widget;
    if (widget) {
        widget->setParent(this);
        layout->insertWidget(index, widget, stretch);
        widget->show();
    }
    placeLayers();
    return widget;
}

void MainFrame::setToolbar(QWidget* toolbar) {
    replaceSlot(m_toolbar, toolbar, m_workLayout, 0, 0);
}

void MainFrame::setAudioPanel(QWidget* panel) {
    replaceSlot(m_audioPanel, panel, m_columns, 0, 1);
}

void MainFrame::setTrackPanel(QWidget* panel) {
    // Goes after the audio panel when one is present, and first otherwise.
    replaceSlot(m_trackPanel, panel, m_columns, m_audioPanel ? 1 : 0, 1);
}

void MainFrame::setInspector(QWidget* inspector) {
    // Index 1 of the root puts the inspector below the work area. The notifications and overlays
    // are not in any layout.
    replaceSlot(m_inspector, inspector, m_root, 1, 0);
    // The new inspector keeps the open state chosen earlier, and the forced breakpoint gives it
    // its height and margins.
    if (m_inspector)
        m_inspector->setVisible(m_inspectorOpen);
    applyBreakpoint(true);
}

void MainFrame::addHiddenWidget(QWidget* widget) {
    widget->setParent(this);
    widget->hide();
}

void MainFrame::addOverlay(QWidget* overlay) {
    overlay->setParent(this);
    m_overlays.append(overlay);
    placeLayers();
}

void MainFrame::setInspectorOpen(bool open) {
    // Returning early means inspectorOpenChanged fires only on a real change.
    if (open == m_inspectorOpen)
        return;
    m_inspectorOpen = open;
    if (m_inspector)
        m_inspector->setVisible(open);
    emit inspectorOpenChanged(open);
}

bool MainFrame::hasTwoColumns() const {
    return m_columns->direction() == QBoxLayout::LeftToRight;
}

void MainFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundBrush(colorModeFor(this), rect()));
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // applyBreakpoint(false) does work only when the width crosses the breakpoint. placeLayers
    // runs on every resize because the floating layers follow no layout.
    applyBreakpoint(false);
    placeLayers();
}

void MainFrame::applyBreakpoint(bool force) {
    const bool medium = width() >= kMediumBreakpoint;
    if (!force && medium == m_medium)
        return;
    // Computed before m_medium is updated, so a forced call reapplies the margins and direction
    // but emits breakpointChanged only when the mode really changes.
    const bool changed = medium != m_medium;
    m_medium = medium;
    const int padding = medium ? kMediumPadding : kNarrowPadding;
    m_workLayout->setContentsMargins(padding, padding, padding, padding);
    m_columns->setDirection(medium ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_inspector) {
        m_inspector->setFixedHeight(medium ? kInspectorMediumHeight : kInspectorNarrowHeight);
        // The inspector lines up with the work area's padding.
        if (QLayout* layout = m_inspector->layout())
            layout->setContentsMargins(padding, 0, padding, padding);
    }
    m_notifications->setMedium(medium);
    if (changed)
        emit breakpointChanged(medium);
}

void MainFrame::placeLayers() {
    // Each overlay fills the frame and is raised in list order, so later overlays sit above
    // earlier ones. Deleted overlays stay in the list as null pointers and are skipped.
    for (const QPointer<QWidget>& overlay : std::as_const(m_overlays)) {
        if (!overlay)
            continue;
        overlay->setGeometry(rect());
        overlay->raise();
    }
    m_notifications->placeIn(rect());
    // Raised last, so the notifications stay above every overlay.
    m_notifications->raise();
}

} // namespace tessaly::ui
