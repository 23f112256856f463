/*
 * Builds the notification cards and the area that stacks them at the top end of the frame. post
 * drops the oldest cards until fewer than kMaxVisible remain, adds a card with the shared display
 * time and relayouts. Each card counts down its own remaining time, pausing under the pointer or
 * in an inactive window, and emits closed, which the area answers by removing and deleting it
 * later. relayout sizes and places the area from the rectangle given to placeIn and the medium
 * flag, and hides it when there is no card or no rectangle yet.
 */
#include "ui/views/notifications.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/views/icons.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace tessaly::ui {

namespace {

// Read by post for each new card; setDisplayDuration changes it for every area, while cards
// already shown keep their own time.
int g_displayMs = 6000;
constexpr int kNarrowInset = 12;
constexpr int kMediumInset = 16;

QColor indicatorColor(NotificationType type, const ColorTokens& t) {
    switch (type) {
    case NotificationType::Success:
        return t.success;
    case NotificationType::Warning:
        return t.warning;
    case NotificationType::Error:
        return t.danger;
    default:
        return t.accent;
    }
}

IconKind indicatorIcon(NotificationType type) {
    switch (type) {
    case NotificationType::Success:
        return IconKind::Check;
    case NotificationType::Warning:
        return IconKind::Warning;
    case NotificationType::Error:
        return IconKind::Error;
    default:
        return IconKind::Info;
    }
}

// The coloured mark at the start of a card; a spinner for "loading".
class Indicator : public QWidget {
public:
    Indicator(NotificationType type, QWidget* parent) : QWidget(parent), m_type(type) {
        setFixedSize(22, 22);
        if (type == NotificationType::Loading) {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] {
                // Each 30 ms tick adds 0.04, so the phase runs from 0 to 1 in 25 ticks, about 750
                // ms, and fmod wraps it back to 0.
                m_phase = std::fmod(m_phase + 0.04, 1.0);
                update();
            });
            timer->start(30);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ColorTokens& t = colorTokens(colorModeFor(this));
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_type == NotificationType::Loading)
            paintSpinner(painter, r, t.accent, m_phase);
        else
            paintIcon(painter, indicatorIcon(m_type), r, indicatorColor(m_type, t));
    }

private:
    NotificationType m_type;
    double m_phase = 0;
};

} // namespace

NotificationCard::NotificationCard(const Notification& n, int displayMs, QWidget* parent)
    : QFrame(parent), m_type(n.type) {
    setObjectName(QStringLiteral("notification"));
    setProperty("role", QStringLiteral("notification"));
    setAttribute(Qt::WA_Hover);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(colorTokens(colorModeFor(parent)).shadow);
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(new Indicator(n.type, this), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Texts are plain: a file name with "<b>" in it is shown as written.
    if (!n.title.isEmpty()) {
        m_title = makeLabel(elidedNotificationText(n.title), QStringLiteral("heading"), this);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        texts->addWidget(m_title);
    }
    if (!n.description.isEmpty()) {
        const QString shown = elidedNotificationText(n.description);
        // The description takes the "muted" style only beside a title; on its own it gets the
        // default label style.
        m_description =
            makeLabel(shown, n.title.isEmpty() ? QString() : QStringLiteral("muted"), this);
        m_description->setTextFormat(Qt::PlainText);
        // A tooltip appears only when the text was cut, and it is capped at kToolTipChars
        // characters.
        if (shown != n.description)
            m_description->setToolTip(n.description.left(kToolTipChars));
        m_description->setWordWrap(true);
        m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(m_description);
    }
    row->addLayout(texts, 1);

    if (!n.actionText.isEmpty()) {
        auto* action = makeButton(n.actionText, QStringLiteral("subtle"), this);
        // The action is captured by value, so the button runs the card's own copy; the card closes
        // after it, with or without a callback.
        connect(action, &QPushButton::clicked, this, [this, callback = n.action] {
            if (callback)
                callback();
            close();
        });
        row->addWidget(action, 0, Qt::AlignTop);
    }

    auto* closeButton = makeIconButton(translate(QStringLiteral("notifications.close")), this);
    closeButton->setObjectName(QStringLiteral("notificationClose"));
    closeButton->setIcon(makeIcon(IconKind::Close, colorTokens(colorModeFor(parent)).textMuted));
    closeButton->setIconSize(QSize(14, 14));
    connect(closeButton, &QToolButton::clicked, this, &NotificationCard::close);
    row->addWidget(closeButton, 0, Qt::AlignTop);
    m_close = closeButton;

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // paused and resumed: no drift past the display time
    connect(&m_timer, &QTimer::timeout, this, &NotificationCard::close);
    // m_remaining holds the time left while the timer is stopped. With a display time of 0 or less
    // the timer never starts, so such a card stays until it is closed.
    m_remaining = displayMs;
    updateTimer();
}

QString elidedNotificationText(const QString& text) {
    // Example: a six-line text keeps its first four lines; if those joined are 300 characters they
    // are cut to 280, trailing space is trimmed and "…" appended. An uncut text comes back
    // unchanged, untrimmed.
    QStringList lines = text.split(QLatin1Char('\n'));
    bool cut = false;
    if (lines.size() > kNotificationLines) {
        lines = lines.mid(0, kNotificationLines);
        cut = true;
    }
    QString shown = lines.join(QLatin1Char('\n'));
    if (shown.size() > kNotificationChars) {
        shown.truncate(kNotificationChars);
        cut = true;
    }
    return cut ? shown.trimmed() + QChar(0x2026) : text;
}

QString NotificationCard::title() const {
    return m_title ? m_title->text() : QString();
}

QString NotificationCard::description() const {
    return m_description ? m_description->text() : QString();
}

int NotificationCard::remainingMs() const {
    // The live time while running; while paused, the value saved at the pause.
    return m_timer.isActive() ? m_timer.remainingTime() : m_remaining;
}

void NotificationCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    m_hovered = true;
    updateTimer();
}

void NotificationCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    m_hovered = false;
    updateTimer();
}

bool NotificationCard::event(QEvent* event) {
    // The window passes its (de)activation down to its visible children.
    if (event->type() == QEvent::WindowActivate)
        updateTimer(true);
    else if (event->type() == QEvent::WindowDeactivate)
        updateTimer(false);
    return QFrame::event(event);
}

void NotificationCard::updateTimer(std::optional<bool> windowActive) {
    // The display time stands still under the pointer and while the window
    // is inactive, so a message raised while the person is away waits.
    const bool active = windowActive.value_or(window()->isActiveWindow());
    // Loading cards never time out; they stay until their close or action button closes them or
    // post drops them as the oldest.
    const bool run = m_type != NotificationType::Loading && m_remaining > 0 && !m_hovered && active;
    if (run && !m_timer.isActive()) {
        // The timer restarts from the saved time, so a card paused with 2500 ms left runs another
        // 2500 ms.
        m_timer.start(m_remaining);
    } else if (!run && m_timer.isActive()) {
        m_remaining = m_timer.remainingTime();
        m_timer.stop();
    }
}

void NotificationCard::close() {
    // Stopping first keeps a pending timeout from emitting closed a second time before the card is
    // deleted.
    m_timer.stop();
    emit closed(this);
}

NotificationArea::NotificationArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notificationArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 4, 10, 14); // room for the cards' shadows
    m_layout->setSpacing(10);
    // The layout does not resize the area; relayout sets its geometry itself.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    hide();
}

NotificationCard* NotificationArea::post(const Notification& notification) {
    QList<NotificationCard*> existing = cards();
    // With kMaxVisible at 5 and five cards shown, the oldest, first in the layout, goes, leaving
    // four plus the new card.
    while (existing.size() >= kMaxVisible) {
        remove(existing.takeFirst());
    }
    auto* card = new NotificationCard(notification, g_displayMs, this);
    connect(card, &NotificationCard::closed, this, &NotificationArea::remove);
    m_layout->addWidget(card);
    relayout();
    return card;
}

QList<NotificationCard*> NotificationArea::cards() const {
    QList<NotificationCard*> result;
    // Only NotificationCard widgets count; any other layout item is skipped.
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* card = qobject_cast<NotificationCard*>(m_layout->itemAt(i)->widget()))
            result.append(card);
    return result;
}

void NotificationArea::setMedium(bool medium) {
    m_medium = medium;
    relayout();
}

void NotificationArea::placeIn(const QRect& frameRect) {
    m_frameRect = frameRect;
    relayout();
}

void NotificationArea::setDisplayDuration(int ms) {
    g_displayMs = ms;
}

int NotificationArea::displayDuration() {
    return g_displayMs;
}

void NotificationArea::remove(NotificationCard* card) {
    // Taken out of the layout and hidden at once so the relayout below no longer counts it;
    // deletion is deferred because this slot runs from the card's own closed signal.
    m_layout->removeWidget(card);
    card->hide();
    card->deleteLater();
    relayout();
}

void NotificationArea::relayout() {
    const QList<NotificationCard*> list = cards();
    // An empty frame rectangle means placeIn has not run yet.
    if (list.isEmpty() || m_frameRect.isEmpty()) {
        hide();
        return;
    }
    const QMargins m = m_layout->contentsMargins();
    const int inset = m_medium ? kMediumInset : kNarrowInset;
    const int cardWidth =
        m_medium ? kSmallWidth : qMax(120, m_frameRect.width() - 2 * kNarrowInset);
    int height = m.top() + m.bottom();
    for (NotificationCard* card : list) {
        card->setFixedWidth(cardWidth);
        // Word-wrapped labels make the height depend on the width; sizeHint serves when the card
        // reports no height-for-width.
        height += card->heightForWidth(cardWidth) > 0 ? card->heightForWidth(cardWidth)
                                                      : card->sizeHint().height();
    }
    height += m_layout->spacing() * (list.size() - 1);
    const int width = cardWidth + m.left() + m.right();
    // Example, medium, frame from 0 to right 1023: x = 1024 − 16 − 360 − 10 = 638, so the card
    // spans 648 to 1007, 16 pixels from the edge, and the margins hold the shadow.
    const int x = m_frameRect.right() + 1 - inset - cardWidth - m.right();
    // Subtracting the top margin puts the first card exactly inset pixels below the frame's top.
    setGeometry(x, m_frameRect.top() + inset - m.top(), width, height);
    show();
    // Raised so the stack is drawn above the frame's other children.
    raise();
}

} // namespace tessaly::ui
