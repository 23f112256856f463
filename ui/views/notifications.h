#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace tessaly::ui {

enum class NotificationType { Info, Success, Warning, Error, Loading };

struct Notification {
    NotificationType type = NotificationType::Info;
    QString title;       // optional
    QString description; // optional
    QString actionText;  // optional action button
    std::function<void()> action;
};

// A notification text as a card shows it: at most a few lines and a few
// hundred characters, ending in "…" when cut (the whole text is in the log).
inline constexpr int kNotificationLines = 4;
inline constexpr int kNotificationChars = 280;
inline constexpr int kToolTipChars = 2000;
QString elidedNotificationText(const QString& text);

// One notification: indicator (or spinner), title and description, optional
// action, close button. It closes itself after its display time; the time
// stands still while the pointer is over the card or the window is inactive.
class NotificationCard : public QFrame {
    Q_OBJECT
public:
    NotificationCard(const Notification& notification, int displayMs, QWidget* parent);

    NotificationType type() const { return m_type; }
    QString title() const;
    QString description() const;
    bool isTimerRunning() const { return m_timer.isActive(); }
    int remainingMs() const;
    QAbstractButton* closeButton() const { return m_close; }

signals:
    void closed(tessaly::ui::NotificationCard* card);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void close();
    void updateTimer(std::optional<bool> windowActive = std::nullopt);

    NotificationType m_type;
    QTimer m_timer;
    int m_remaining = 0;
    bool m_hovered = false;
    QAbstractButton* m_close = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
};

// The stack of notifications at the top end side of the window. Below the
// medium breakpoint cards take the window width minus 24 pixels; from it they
// have a fixed small width.
class NotificationArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallWidth = 360;
    static constexpr int kMaxVisible = 5;

    explicit NotificationArea(QWidget* parent);

    NotificationCard* post(const Notification& notification);
    QList<NotificationCard*> cards() const;

    void setMedium(bool medium);
    void placeIn(const QRect& frameRect);
    // How long a card stays, in milliseconds (shorter in tests).
    static void setDisplayDuration(int ms);
    static int displayDuration();

private:
    void remove(NotificationCard* card);
    void relayout();

    QVBoxLayout* m_layout;
    QRect m_frameRect;
    bool m_medium = true;
};

} // namespace tessaly::ui
