/*
 * Confines focus and key input to a layer widget through an event filter installed on the whole
 * application. Each InputHold joins a shared stack when its layer shows and leaves it on hide or
 * destruction. Only the top of the stack acts, so a layer shown later takes over and gives control
 * back when it hides. begin remembers the focus that was behind the layer, and end restores it
 * only when no held layer remains.
 */
#include "ui/views/input_hold.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

namespace tessaly::ui {

namespace {

// The layers shown at the moment, the last one on top.
QList<InputHold*>& shownHolds() {
    // One list shared by every hold in the process, in the order the layers were shown.
    static QList<InputHold*> holds;
    return holds;
}

bool takesTabFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

} // namespace

// Parented to the layer so it is destroyed with it. If the layer is already visible, no Show event
// will come, so holding starts at once.
InputHold::InputHold(QWidget* layer) : QObject(layer), m_layer(layer) {
    qApp->installEventFilter(this);
    if (m_layer->isVisible())
        begin();
}

InputHold::~InputHold() {
    qApp->removeEventFilter(this);
    shownHolds().removeAll(this);
}

bool InputHold::isHolding() const {
    return !shownHolds().isEmpty() && shownHolds().last() == this;
}

bool InputHold::isBehind(const QWidget* widget) const {
    // Behind means in the layer's own top-level window but neither the layer nor one of its
    // descendants. Widgets in other windows are never held back.
    return widget && widget->window() == m_layer->window() && widget != m_layer &&
           !m_layer->isAncestorOf(widget);
}

void InputHold::begin() {
    // Removed before being appended, so a repeated Show moves this hold to the top instead of
    // listing it twice.
    shownHolds().removeAll(this);
    shownHolds().append(this);
    QWidget* focus = QApplication::focusWidget();
    // Focus that is inside the layer, or absent, leaves the remembered widget as it was.
    if (isBehind(focus))
        m_focusBefore = focus;
    m_layer->setFocus(Qt::OtherFocusReason);
}

void InputHold::end() {
    const bool wasHolding = isHolding();
    shownHolds().removeAll(this);
    // Focus is restored only if this hold was on top and no other layer remains. If a lower layer
    // is still shown, it keeps the focus. The QPointer yields null if the old widget was deleted
    // meanwhile.
    if (wasHolding && m_focusBefore && shownHolds().isEmpty())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore.clear();
}

void InputHold::moveFocus(bool forward) {
    QList<QWidget*> chain;
    if (takesTabFocus(m_layer))
        chain.append(m_layer);
    // Walks Qt's focus chain once around, from the widget after the layer back to the layer,
    // keeping tabbable descendants in chain order.
    for (QWidget* w = m_layer->nextInFocusChain(); w != m_layer; w = w->nextInFocusChain())
        if (m_layer->isAncestorOf(w) && takesTabFocus(w))
            chain.append(w);
    if (chain.isEmpty())
        return;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype size = chain.size();
    // With three widgets, forward from index 2 wraps to 0, and backward from 0 gives (0 + 2) % 3 =
    // 2. If the focus is outside the chain, focus goes to the first entry.
    const qsizetype next = at < 0 ? 0 : (at + (forward ? 1 : size - 1)) % size;
    chain[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The layer's own Show and Hide are handled before the isHolding check, because that check
    // would otherwise stop a hold from ever starting.
    if (watched == m_layer) {
        if (type == QEvent::Show)
            begin();
        else if (type == QEvent::Hide)
            end();
    }
    if (!isHolding() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (type) {
    case QEvent::FocusIn:
        if (isBehind(widget))
            m_layer->setFocus(Qt::OtherFocusReason);
        return false;
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool tab = (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
                         !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (tab && (widget == m_layer || m_layer->isAncestorOf(widget))) {
            const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
            moveFocus(!back);
            event->accept();
            return true;
        }
        // Other keys, and Tab pressed outside the layer, fall through so that key events aimed at
        // widgets behind the layer are consumed.
        [[fallthrough]];
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (isBehind(widget)) {
            event->accept();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace tessaly::ui
