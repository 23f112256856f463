#include "ui/views/notifications.h"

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
    if (!n.title.isEmpty()) {
        m_title = makeLabel(n.title, QStringLiteral("heading"), this);
        m_title->setWordWrap(true);
        texts->addWidget(m_title);
    }
    if (!n.description.isEmpty()) {
        m_description =
            makeLabel(n.description, n.title.isEmpty() ? QString() : QStringLiteral("muted"), this);
        m_description->setWordWrap(true);
        m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(m_description);
    }
    row->addLayout(texts, 1);

    if (!n.actionText.isEmpty()) {
        auto* action = makeButton(n.actionText, QStringLiteral("subtle"), this);
        connect(action, &QPushButton::clicked, this, [this, callback = n.action] {
            if (callback)
                callback();
            close();
        });
        row->addWidget(action, 0, Qt::AlignTop);
    }

    auto* closeButton = makeIconButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("notificationClose"));
    closeButton->setIcon(makeIcon(IconKind::Close, colorTokens(colorModeFor(parent)).textMuted));
    closeButton->setIconSize(QSize(14, 14));
    connect(closeButton, &QToolButton::clicked, this, &NotificationCard::close);
    row->addWidget(closeButton, 0, Qt::AlignTop);
    m_close = closeButton;

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NotificationCard::close);
    m_remaining = displayMs;
    if (n.type != NotificationType::Loading && displayMs > 0)
        m_timer.start(displayMs);
}

QString NotificationCard::title() const {
    return m_title ? m_title->text() : QString();
}

QString NotificationCard::description() const {
    return m_description ? m_description->text() : QString();
}

int NotificationCard::remainingMs() const {
    return m_timer.isActive() ? m_timer.remainingTime() : m_remaining;
}

void NotificationCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    if (m_timer.isActive()) {
        m_remaining = m_timer.remainingTime();
        m_timer.stop();
    }
}

void NotificationCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    if (!m_timer.isActive() && m_type != NotificationType::Loading && m_remaining > 0)
        m_timer.start(m_remaining);
}

void NotificationCard::close() {
    m_timer.stop();
    emit closed(this);
}

NotificationArea::NotificationArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notificationArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 4, 10, 14); // room for the cards' shadows
    m_layout->setSpacing(10);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    hide();
}

NotificationCard* NotificationArea::post(const Notification& notification) {
    QList<NotificationCard*> existing = cards();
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
    m_layout->removeWidget(card);
    card->hide();
    card->deleteLater();
    relayout();
}

void NotificationArea::relayout() {
    const QList<NotificationCard*> list = cards();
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
        height += card->heightForWidth(cardWidth) > 0 ? card->heightForWidth(cardWidth)
                                                      : card->sizeHint().height();
    }
    height += m_layout->spacing() * (list.size() - 1);
    const int width = cardWidth + m.left() + m.right();
    const int x = m_frameRect.right() + 1 - inset - cardWidth - m.right();
    setGeometry(x, m_frameRect.top() + inset - m.top(), width, height);
    show();
    raise();
}

} // namespace tessaly::ui
