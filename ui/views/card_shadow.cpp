/*
 * Draws a card's soft shadow from a separate widget kept directly beneath the card.
 * attachCardShadow creates that widget, which watches the card's move, resize, show, hide, parent
 * and stacking events and follows each one; the shadow's rect is the card's rect grown by kBlur on
 * every side and by kOffsetY more at the bottom. paintEvent reuses a cached pixmap until the size,
 * the shadow colour or the device pixel ratio changes. The card's destroyed signal schedules the
 * shadow's deletion.
 */
#include "ui/views/card_shadow.h"

#include "ui/views/theme.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

namespace tessaly::ui {

namespace {

constexpr int kBlur = 14; // reach of the shadow beyond the card
constexpr int kOffsetY = 4;
constexpr qreal kCornerRadius = 8;

class CardShadowWidget : public QWidget {
public:
    // Follows once at construction so the shadow is placed before any card event arrives.
    explicit CardShadowWidget(QFrame* card) : m_card(card) {
        // Clicks pass through the shadow to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        card->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_card) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
                follow();
                break;
            default:
                break;
            }
        }
        // Returning false lets the card still receive every event it is sent.
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!m_card)
            return;
        // The colour is looked up on each paint, so a change of colour mode rebuilds the cache.
        const QColor colour = colorTokens(colorModeFor(m_card)).shadow;
        const qreal dpr = devicePixelRatioF();
        if (m_cache.isNull() || m_cacheSize != size() || m_cacheColour != colour ||
            m_cache.devicePixelRatio() != dpr) {
            m_cache = render(colour, dpr);
            m_cacheSize = size();
            m_cacheColour = colour;
        }
        QPainter(this).drawPixmap(0, 0, m_cache);
    }

private:
    // Stacked rounded rectangles of falling alpha approximate a blur once per
    // size and colour.
    QPixmap render(const QColor& colour, qreal dpr) const {
        QPixmap pixmap(size() * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF core =
            QRectF(rect()).adjusted(kBlur, kBlur + kOffsetY, -kBlur, -kBlur + kOffsetY);
        // Seven layers, from step 14 to step 2; their alpha factors run from 0.16*(1-14/16)=0.02
        // up to 0.16*(1-2/16)=0.14, and the overlap makes the centre darkest.
        for (int step = kBlur; step > 0; step -= 2) {
            QColor layer = colour;
            layer.setAlphaF(colour.alphaF() * 0.16 * (1.0 - qreal(step) / (kBlur + 2)));
            p.setBrush(layer);
            p.drawRoundedRect(core.adjusted(-step, -step, step, step), kCornerRadius + step,
                              kCornerRadius + step);
        }
        return pixmap;
    }

    void follow() {
        if (!m_card)
            return;
        // Sharing the card's parent is what lets stackUnder place the shadow directly below it.
        if (parentWidget() != m_card->parentWidget()) {
            setParent(m_card->parentWidget());
        }
        // With no parent or a hidden card the shadow hides and keeps its old geometry.
        if (!parentWidget() || m_card->isHidden()) {
            hide();
            return;
        }
        setGeometry(m_card->geometry().adjusted(-kBlur, -kBlur, kBlur, kBlur + kOffsetY));
        stackUnder(m_card);
        show();
    }

    // The QPointer turns null once the card is destroyed, so paint and follow stop before
    // deleteLater runs.
    QPointer<QFrame> m_card;
    QPixmap m_cache;
    QSize m_cacheSize;
    QColor m_cacheColour;
};

} // namespace

void attachCardShadow(QFrame* card) {
    auto* shadow = new CardShadowWidget(card);
    QObject::connect(card, &QObject::destroyed, shadow, &QObject::deleteLater);
}

} // namespace tessaly::ui
