#pragma once

#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <optional>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace tessaly::ui {

// The slider of the track-length control: keys step in whole minutes and
// commit; the bubble on the thumb shows the duration text.
class TrackLengthSlider : public QSlider {
    Q_OBJECT
public:
    explicit TrackLengthSlider(QWidget* parent = nullptr);

signals:
    // A stepping key gave a new value (10 for Home, the maximum for End).
    void keyValue(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The target track length: a slider in whole minutes (10 s at the bottom end)
// whose range grows with the value, throttled live reports while dragging, a
// persisted report on release, keys, marks, and a popover for an exact value.
class TrackLengthControl : public QWidget {
    Q_OBJECT
public:
    explicit TrackLengthControl(QWidget* parent = nullptr);
    ~TrackLengthControl() override;

    // The setting's value (from the settings, after every change).
    void setTrackDurationSeconds(double seconds);

    double sliderValue() const { return m_value; }
    double sliderMaximum() const { return m_maximum; }
    bool isDragging() const { return m_dragging; }
    QString draft() const { return m_draft; }
    QString valueText() const;
    QStringList markLabels() const;
    TrackLengthSlider* slider() const { return m_slider; }

    // The pointer's part: a move to a slider position while dragging, then
    // the release.
    void dragTo(double position);
    void release();

    // The exact-value popover.
    bool isPopoverOpen() const;
    void openPopover();
    void closePopover(); // discards the draft
    QLineEdit* exactInput() const { return m_input; }
    // Enter in the exact input: commits a valid number, else restores the draft.
    void submitExact();

    // What Ctrl/Cmd+D does when shortcuts are enabled; false lets the key
    // reach the focused element.
    bool handleShortcut(QKeyEvent& event);

signals:
    // The new target length; `persist` is false for live updates while dragging.
    void trackDurationSecondsChanged(double seconds, bool persist);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit(double value);
    void flushPending();
    void syncFromSetting();
    void showValue();
    void focusInput();

    TrackLengthSlider* m_slider;
    QLabel* m_valueLabel;
    QWidget* m_marks;
    QLabel* m_bubble;
    QFrame* m_popover;
    QLineEdit* m_input;
    QTimer m_throttle;
    double m_setting = 600;
    double m_value = 600;
    double m_maximum = 4200;
    bool m_dragging = false;
    std::optional<double> m_pending;
    QString m_draft;
    bool m_updatingSlider = false;
};

} // namespace tessaly::ui
