#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tessaly::ui {

// Keeps the keyboard inside a modal layer (the splash, the blocking overlay)
// while it is shown: nothing behind it takes focus or key input, and Tab and
// Backtab cycle through the layer's own focusable widgets. When layers stack,
// the one shown last holds. Focus goes back where it was when the layer hides.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* layer);
    ~InputHold() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isHolding() const;
    bool isBehind(const QWidget* widget) const;
    void begin();
    void end();
    void moveFocus(bool forward);

    QWidget* m_layer;
    QPointer<QWidget> m_focusBefore;
};

} // namespace tessaly::ui
