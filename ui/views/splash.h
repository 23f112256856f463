#pragma once

#include <QTimer>
#include <QWidget>

namespace tessaly::ui {

// The start-up splash: a modal card over the frame with the product name in
// upper case, the version and the logo. Escape and clicks outside do not close
// it; it closes itself after its duration and then removes itself.
class SplashOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 1500;
    static constexpr int kLogoSize = 148;

    explicit SplashOverlay(QWidget* parent, int durationMs = kDurationMs);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QTimer m_timer;
};

// The product logo drawn from the embedded SVG.
class LogoView : public QWidget {
public:
    explicit LogoView(int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessaly::ui
