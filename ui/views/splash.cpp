/*
 * Builds the start-up splash: an overlay widget that dims what lies behind it and holds a shadowed
 * card with the upper-cased product name, the version and an SVG logo. The constructor lays
 * everything out and starts a single-shot timer that hides the overlay, emits finished and
 * schedules the overlay's deletion, so callers must not keep its pointer after finished. While it
 * shows, key and mouse presses are accepted here and go no further.
 */
#include "ui/views/splash.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/views/input_hold.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace tessaly::ui {

LogoView::LogoView(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName(translate(QStringLiteral("appName")));
}

void LogoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The renderer is built again on every paint; when the embedded SVG does not load, nothing is
    // drawn.
    QSvgRenderer renderer(QStringLiteral(":/images/logo.svg"));
    if (!renderer.isValid())
        return;
    // Scaled to fit, keeping the drawing's proportions.
    QSizeF size = renderer.defaultSize();
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // Centres the scaled drawing: a 100×50 SVG in the 148-pixel square scales to 148×74 and is
    // placed at (0, 37).
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    renderer.render(&painter, target);
}

SplashOverlay::SplashOverlay(QWidget* parent, int durationMs) : QWidget(parent) {
    setObjectName(QStringLiteral("splash"));
    const QString product = translate(QStringLiteral("appName"));
    setAccessibleName(product);
    // StrongFocus, together with the setFocus at the end of the constructor, sends key presses to
    // this widget's keyPressEvent rather than to the window behind it.
    setFocusPolicy(Qt::StrongFocus);

    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setProperty("role", QStringLiteral("splashCard"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 12);
    shadow->setColor(QColor(0, 0, 0, 70));
    card->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(40, 32, 32, 32);
    row->setSpacing(28);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    auto* name = new QLabel(product.toUpper(), card);
    name->setObjectName(QStringLiteral("splashName"));
    QFont nameFont(fontFamily(QStringLiteral("app.splash")));
    nameFont.setPixelSize(44);
    nameFont.setWeight(QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    name->setFont(nameFont);
    texts->addWidget(name);
    // TESSALY_VERSION must expand to a string literal for QStringLiteral to accept it.
    auto* version = makeLabel(QStringLiteral(TESSALY_VERSION), QStringLiteral("muted"), card);
    version->setObjectName(QStringLiteral("splashVersion"));
    QFont versionFont(fontFamily(QStringLiteral("app.splash")));
    versionFont.setPixelSize(15);
    versionFont.setWeight(QFont::DemiBold);
    version->setFont(versionFont);
    version->setAlignment(Qt::AlignRight);
    texts->addWidget(version);
    texts->addStretch(1);
    row->addLayout(texts);

    auto* logo = new LogoView(kLogoSize, card);
    logo->setObjectName(QStringLiteral("splashLogo"));
    row->addWidget(logo);
    outer->addWidget(card, 0, Qt::AlignCenter);

    new InputHold(this);
    m_timer.setSingleShot(true);
    // Runs once: the overlay is hidden, then finished is emitted, then deletion is queued, so
    // handlers of finished still see a live object.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        hide();
        emit finished();
        deleteLater();
    });
    m_timer.start(durationMs);
    setFocus();
}

void SplashOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ColorMode mode = colorModeFor(this);
    // The scrim's colour follows the mode of the window's ThemeController, or the application
    // palette when there is none.
    QColor scrim = mode == ColorMode::Dark ? QColor(0, 0, 0, 120) : QColor(15, 23, 42, 60);
    painter.fillRect(rect(), scrim);
}

void SplashOverlay::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the splash; other keys go nowhere either.
    event->accept();
}

// Accepting the press keeps it from reaching the widgets under the overlay, so clicks outside the
// card do nothing.
void SplashOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace tessaly::ui
