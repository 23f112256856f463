/*
 * Builds the screen that replaces the frame after a rendering failure: a card with a translated
 * heading, the failure message (selectable) and a reload button whose click is forwarded as
 * reloadRequested. The free functions produce the message, the log line and the widget trail for a
 * failure. guardRender catches a std::exception from a render step and hands it, with the trail
 * from the origin widget, to the MainWindow containing that widget.
 */
#include "ui/views/error_screen.h"

#include "core/failure.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/views/main_window.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly::ui {

namespace {
constexpr int kMaxContentWidth = 560;
}

ErrorScreen::ErrorScreen(const QString& message, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorScreen"));
    auto* outer = new QVBoxLayout(this);
    // A stretch of 1 above and 2 below sets the card above the vertical centre.
    outer->addStretch(1);
    auto* content = new QFrame(this);
    content->setProperty("role", QStringLiteral("errorCard"));
    content->setObjectName(QStringLiteral("errorContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* heading = makeLabel(translate(QStringLiteral("errorBoundary.title")),
                              QStringLiteral("title"), content);
    heading->setObjectName(QStringLiteral("errorTitle"));
    column->addWidget(heading);
    m_message = makeLabel(message, QStringLiteral("muted"), content);
    m_message->setObjectName(QStringLiteral("errorMessage"));
    m_message->setWordWrap(true);
    // Selectable so the message can be copied from the screen.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    m_reload = makeButton(translate(QStringLiteral("errorBoundary.reload")),
                          QStringLiteral("primary"), content);
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    column->addWidget(m_reload, 0, Qt::AlignLeft);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    connect(m_reload, &QPushButton::clicked, this, &ErrorScreen::reloadRequested);
}

QString ErrorScreen::message() const {
    return m_message->text();
}

void ErrorScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundBrush(colorModeFor(this), rect()));
}

void ErrorScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Example: at 800 wide the padding is 24 and the card min(560, 752) = 560; at 400 wide it is
    // 16 and the card 368.
    const int padding = width() >= 768 ? 24 : 16;
    layout()->setContentsMargins(padding, padding, padding, padding);
    // At most 560 pixels wide, never wider than the window allows.
    if (auto* content = findChild<QWidget*>(QStringLiteral("errorContent")))
        content->setFixedWidth(qMax(0, qMin(kMaxContentWidth, width() - 2 * padding)));
}

// A null error or a blank failure text falls back to the generic message.
QString errorScreenMessage(const std::exception* error) {
    if (error) {
        const QString text = failureText(*error).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return translate(QStringLiteral("errorBoundary.genericError"));
}

QString unhandledUiErrorLine(const std::exception* error, const QString& trail) {
    const QString message = error ? failureText(*error).trimmed() : QString();
    const QString shown = message.isEmpty() ? errorScreenMessage(nullptr) : message;
    QString line =
        translate(QStringLiteral("errorBoundary.unhandledUiError")) + QLatin1Char(' ') + shown;
    if (!trail.isEmpty())
        line += QLatin1Char('\n') + trail;
    // "Failure" only for errors of the Failure type; any other exception, or none, is named
    // "Error".
    const QString name = error && dynamic_cast<const Failure*>(error) ? QStringLiteral("Failure")
                                                                      : QStringLiteral("Error");
    // Example with a trail: "<heading> disk full", then "in TrackPanel < QSplitter" on the next
    // line, ending with " Error: disk full".
    line += QLatin1Char(' ') + name + QStringLiteral(": ") + shown;
    return line;
}

QString componentTrail(const QWidget* origin, const QWidget* top) {
    QStringList parts;
    // The walk stops at `top` or at the first window, neither of which is listed; a null origin
    // yields an empty trail.
    for (const QWidget* w = origin; w && w != top; w = w->parentWidget()) {
        if (w->isWindow())
            break;
        const QString name = w->objectName();
        // Unnamed widgets appear by their class name.
        parts.append(name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name);
    }
    return parts.isEmpty() ? QString() : QStringLiteral("in ") + parts.join(QStringLiteral(" < "));
}

bool guardRender(QWidget* origin, const std::function<void()>& render) {
    try {
        render();
        return true;
    } catch (const std::exception& error) {
        // Only a MainWindow receives the failure; otherwise it is dropped and false is still
        // returned. Exceptions not derived from std::exception are not caught here.
        if (auto* window = qobject_cast<MainWindow*>(origin ? origin->window() : nullptr))
            window->reportRenderFailure(error, componentTrail(origin));
        return false;
    }
}

} // namespace tessaly::ui
