/*
 * Builds the track-length control: a labelled slider with a value label, marks under the track, a
 * bubble over the thumb while dragging, and a popup with a field for an exact number of seconds.
 * Drags go through dragTo, which snaps the position and queues a live report that a single-shot
 * throttle timer sends. Release, keys, groove clicks and Enter in the popup all end in commit,
 * which normalises the value, drops any queued report and emits a persisted one.
 * setTrackDurationSeconds takes the stored setting, and syncFromSetting and showValue push it to
 * the widgets.
 */
#include "ui/views/panels/track_length_control.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/views/panels/panel_texts.h"
#include "ui/views/panels/track_length_accessible.h"
#include "ui/views/panels/track_length_rules.h"
#include "ui/views/theme.h"
#include "ui/views/widgets.h"
#include "ui/views/window_input.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionSlider>
#include <cmath>

namespace tessaly::ui {

namespace tl = track_length;

namespace {

QString numberText(double value) {
    // Zero decimals, so 600.0 appears as "600" in the draft and the exact input.
    return QString::number(value, 'f', 0);
}

// Where a value sits along a slider, in the slider's coordinates.
double handleCentreX(const QSlider& slider, double value) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = option.minimum;
    // The handle rectangle is measured only for its width; the position along the track is worked
    // out linearly below.
    const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                        QStyle::SC_SliderHandle, &slider);
    // At least 1, so an empty range never divides by zero.
    const double span = std::max(1, slider.maximum() - slider.minimum());
    const double usable = slider.width() - handle.width();
    // For a 320-pixel slider with a 20-pixel handle and range 10..4200, value 600 lands at 10 +
    // 300 × 590 / 4190 ≈ 52.2.
    return handle.width() / 2.0 + usable * (value - slider.minimum()) / span;
}

// The labels under the slider's track.
class MarksBar : public QWidget {
public:
    MarksBar(TrackLengthControl& control, QWidget* parent) : QWidget(parent), m_control(control) {
        // 16 pixels fits the 3-pixel tick and a text baseline at 14.
        setFixedHeight(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorTokens& tokens = colorTokens(colorModeFor(this));
        QFont font = this->font();
        font.setPixelSize(11);
        painter.setFont(font);
        const QSlider& slider = *m_control.slider();
        for (const auto& mark : tl::marksFor(m_control.sliderMaximum())) {
            // The slider and this bar are siblings inside the control, so adding the slider's x
            // and subtracting the bar's x puts each tick under the thumb's centre for that value.
            const double x = handleCentreX(slider, mark.value) + slider.x() - x0();
            const QString text = translate(mark.labelKey);
            const int width = painter.fontMetrics().horizontalAdvance(text);
            painter.setPen(tokens.border);
            painter.drawLine(QPointF(x, 0), QPointF(x, 3));
            painter.setPen(tokens.textMuted);
            // Each label is centred on its tick unless that would push it past the bar's left or
            // right edge.
            const double left = std::clamp(x - width / 2.0, 0.0, double(this->width() - width));
            painter.drawText(QPointF(left, 14), text);
        }
    }

private:
    int x0() const { return x(); }
    TrackLengthControl& m_control;
};

} // namespace

TrackLengthSlider::TrackLengthSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Every slider calls this, but the factory is registered only on the first call.
    installTrackLengthAccessibility();
}

void TrackLengthSlider::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool paging = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    const bool stepping = paging || key == Qt::Key_Left || key == Qt::Key_Right ||
                          key == Qt::Key_Up || key == Qt::Key_Down;
    // Keys other than arrows, Page Up/Down, Home and End keep QSlider's default handling.
    if (!stepping && key != Qt::Key_Home && key != Qt::Key_End) {
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept(); // the slider's own stepping would not snap to minutes
    // With Ctrl, Alt or Meta held, the key is consumed and the value stays unchanged.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    const double value = this->value();
    double next = value;
    if (key == Qt::Key_Home) {
        // Home goes to the 10-second bottom end, which is not a whole minute.
        next = tl::kShortest;
    } else if (key == Qt::Key_End) {
        next = maximum();
    } else {
        const bool up = key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_PageUp;
        // Page keys or Shift step ten minutes, other keys one: tl::step(600, true, 10, 4200) gives
        // 1200.
        const int count = (paging || (event->modifiers() & Qt::ShiftModifier)) ? 10 : 1;
        next = tl::step(value, up, count, maximum());
    }
    // Nothing is emitted when the value would not change, e.g. Home at 10 or End at the maximum.
    if (next != value)
        emit keyValue(next);
}

TrackLengthControl::TrackLengthControl(QWidget* parent)
    : QWidget(parent), m_slider(new TrackLengthSlider(this)),
      m_valueLabel(makeLabel(QString(), QStringLiteral("small"), this)),
      m_marks(new MarksBar(*this, this)), m_bubble(new QLabel(this)),
      m_popover(new QFrame(this, Qt::Popup)), m_input(new QLineEdit(m_popover)) {
    setObjectName(QStringLiteral("trackLengthControl"));
    const QString label = translate(QStringLiteral("trackDuration.label"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(makeLabel(label, QStringLiteral("small"), this));
    top->addStretch(1);
    top->addWidget(m_valueLabel);
    layout->addLayout(top);
    layout->addWidget(m_slider);
    layout->addWidget(m_marks);
    setFixedWidth(tl::kSliderWidth);

    m_slider->setAccessibleName(label);
    // Only the minimum is set here; showValue sets the maximum from m_maximum.
    m_slider->setMinimum(int(tl::kShortest));
    // One-second steps keep QSlider's own actions small; the minute-sized stepping comes from
    // keyPressEvent and the groove-click handler below.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setFocusPolicy(Qt::StrongFocus);

    m_bubble->setObjectName(QStringLiteral("trackLengthBubble"));
    m_bubble->setAlignment(Qt::AlignCenter);
    // The bubble sits over the thumb, so it lets mouse events through to keep dragging working.
    m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bubble->hide();

    // The popover: the exact number of seconds.
    m_popover->setObjectName(QStringLiteral("trackLengthPopover"));
    m_popover->setProperty("role", QStringLiteral("notification"));
    auto* popLayout = new QVBoxLayout(m_popover);
    popLayout->setContentsMargins(12, 10, 12, 12);
    popLayout->setSpacing(6);
    popLayout->addWidget(makeLabel(label, QStringLiteral("small"), m_popover));
    auto* inputRow = new QHBoxLayout;
    m_input->setAccessibleName(label);
    m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_input->setFixedWidth(120);
    inputRow->addWidget(m_input);
    inputRow->addWidget(makeLabel(translate(QStringLiteral("trackDuration.seconds")),
                                  QStringLiteral("muted"), m_popover));
    inputRow->addStretch(1);
    popLayout->addLayout(inputRow);
    // The control filters both the input and the popup: Enter, the shortcut and the wheel on the
    // input, and the popup's hide.
    m_input->installEventFilter(this);
    m_popover->installEventFilter(this);

    m_throttle.setSingleShot(true);
    // The first drag move starts the timer; later moves within 200 ms only replace m_pending, so
    // each interval sends one live report with the latest value.
    m_throttle.setInterval(tl::kThrottleMs);
    connect(&m_throttle, &QTimer::timeout, this, &TrackLengthControl::flushPending);
    connect(m_slider, &QSlider::sliderMoved, this, [this](int position) {
        // Moves reported while showValue is itself setting the slider's range or value are
        // ignored.
        if (!m_updatingSlider)
            dragTo(position);
    });
    connect(m_slider, &QSlider::sliderReleased, this, &TrackLengthControl::release);
    // Key steps commit at once, with no throttling.
    connect(m_slider, &TrackLengthSlider::keyValue, this, &TrackLengthControl::commit);
    // A click on the groove (not a drag) pages like Page Up/Down: the
    // slider's own one-second page step is undone and the snapped page
    // committed once the click is handled.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        const bool up = action == QAbstractSlider::SliderPageStepAdd;
        if (!up && action != QAbstractSlider::SliderPageStepSub)
            return;
        const double current = m_value;
        m_slider->setSliderPosition(int(current));
        const double next = tl::step(current, up, 10, m_slider->maximum());
        if (next != current)
            QTimer::singleShot(0, this, [this, next] { commit(next); });
    });
    // The first sync uses the default setting of 600 seconds.
    syncFromSetting();
}

TrackLengthControl::~TrackLengthControl() {
    // Stopped so no queued live report fires while the control is being destroyed.
    m_throttle.stop();
}

QString TrackLengthControl::valueText() const {
    return formatDurationText(m_value);
}

QStringList TrackLengthControl::markLabels() const {
    QStringList labels;
    for (const auto& mark : tl::marksFor(m_maximum))
        labels << translate(mark.labelKey);
    return labels;
}

void TrackLengthControl::setTrackDurationSeconds(double seconds) {
    // An unchanged setting returns early, leaving the slider and draft as they are.
    if (seconds == m_setting)
        return;
    m_setting = seconds;
    syncFromSetting();
}

void TrackLengthControl::syncFromSetting() {
    // During a drag the user's value and range win over an incoming setting; only the draft and
    // display are refreshed.
    if (!m_dragging) {
        m_value = tl::normalise(m_setting);
        // sliderMaximumFor(600) is 4200; for 5000 it is ceil(5000 / 60) × 60 = 5040.
        m_maximum = tl::sliderMaximumFor(m_setting);
    }
    // An open popup keeps its draft, so an incoming setting does not replace it.
    if (!isPopoverOpen())
        m_draft = numberText(tl::normalise(m_setting));
    showValue();
}

void TrackLengthControl::showValue() {
    m_updatingSlider = true;
    // While the thumb is held, the maximum may grow but never shrinks under the pointer; otherwise
    // it follows m_maximum.
    if (!m_slider->isSliderDown() || m_slider->maximum() < m_maximum)
        m_slider->setMaximum(int(m_maximum));
    // While held, the value is not pushed back, so the thumb stays under the pointer.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(m_value));
    m_updatingSlider = false;
    const QString text = valueText();
    m_valueLabel->setText(text);
    m_slider->setAccessibleDescription(text);
    m_bubble->setText(text);
    m_bubble->setVisible(m_dragging);
    if (m_dragging) {
        m_bubble->adjustSize();
        // Adds 12 pixels of width for padding and fixes the height at 20.
        m_bubble->resize(m_bubble->width() + 12, 20);
        const double x = handleCentreX(*m_slider, m_value) + m_slider->x();
        // Centres the bubble on the thumb's position, 2 pixels above the slider.
        m_bubble->move(int(x - m_bubble->width() / 2.0), m_slider->y() - m_bubble->height() - 2);
        m_bubble->raise();
    }
    const ColorTokens& tokens = colorTokens(colorModeFor(this));
    // Reapplied on every showValue, so the bubble takes the current colour mode's accent.
    m_bubble->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:6px;font-size:11px;")
            .arg(tokens.accent.name(), tokens.accentText.name()));
    m_marks->update();
}

void TrackLengthControl::dragTo(double position) {
    // snap(30) gives 10; snap(100) rounds 1.67 minutes to 2 and gives 120.
    const double v = tl::snap(position);
    m_dragging = true;
    m_value = v;
    // The range only widens during a drag; commit later fits it back to the committed value.
    m_maximum = std::max(m_maximum, tl::sliderMaximumFor(v));
    m_draft = numberText(v);
    showValue();
    m_pending = v;
    if (!m_throttle.isActive())
        m_throttle.start();
}

void TrackLengthControl::flushPending() {
    // A commit clears m_pending, so a timeout after it sends nothing.
    if (!m_pending)
        return;
    const double value = *m_pending;
    m_pending.reset();
    emit trackDurationSecondsChanged(value, false);
}

void TrackLengthControl::release() {
    // Only a drag commits on release; the final slider position is snapped the same way as the
    // moves.
    if (m_dragging)
        commit(tl::snap(m_slider->sliderPosition()));
}

void TrackLengthControl::commit(double value) {
    const double w = tl::normalise(value);
    m_setting = w; // what the settings will hold once they take the report
    m_dragging = false;
    m_throttle.stop();
    // Clearing the queued report stops a stale live value from arriving after the persisted one.
    m_pending.reset();
    m_value = w;
    // Committing 600 after a drag widened the range to 5040 brings the maximum back to 4200.
    m_maximum = tl::sliderMaximumFor(w);
    m_draft = numberText(w);
    showValue();
    emit trackDurationSecondsChanged(w, true);
}

bool TrackLengthControl::isPopoverOpen() const {
    return m_popover->isVisible();
}

void TrackLengthControl::openPopover() {
    // Does nothing when the popup is already open or the control is disabled.
    if (isPopoverOpen() || !isEnabled())
        return;
    // Starts from the stored setting, so the input shows the committed value.
    syncFromSetting();
    m_draft = numberText(m_value);
    m_input->setText(m_draft);
    m_popover->adjustSize();
    // The popup is a top-level window, so it is placed in global coordinates, 4 pixels below the
    // control's bottom-left corner.
    const QPoint below = mapToGlobal(QPoint(0, height() + 4));
    m_popover->move(below);
    m_popover->show();
    // The popup takes focus as it shows; ask again once it is on screen.
    QTimer::singleShot(0, this, &TrackLengthControl::focusInput);
    QTimer::singleShot(tl::kSecondFocusMs, this, &TrackLengthControl::focusInput);
}

void TrackLengthControl::focusInput() {
    // The popup may have closed before a delayed focus call runs.
    if (!isPopoverOpen())
        return;
    m_input->setFocus(Qt::PopupFocusReason);
    m_input->selectAll();
}

void TrackLengthControl::closePopover() {
    if (!isPopoverOpen())
        return;
    m_popover->hide(); // the hide event discards the draft
}

void TrackLengthControl::submitExact() {
    m_draft = m_input->text();
    bool ok = false;
    // Parsed in the C locale whatever the interface language; commit then normalises, so "90.4"
    // becomes 90 and "4" becomes 10.
    const double number = QLocale::c().toDouble(m_draft.trimmed(), &ok);
    // Text that fails to parse, NaN or infinity restores the last value, selected for retyping,
    // and the popup stays open.
    if (!ok || !std::isfinite(number)) {
        m_draft = numberText(m_value);
        m_input->setText(m_draft);
        m_input->selectAll();
        return;
    }
    commit(number);
    // Commit runs before the close, so the hide handler's syncFromSetting reads the new m_setting
    // and keeps it.
    closePopover();
}

bool TrackLengthControl::handleShortcut(QKeyEvent& event) {
    Q_UNUSED(event);
    // The shortcut toggles: with the popup open it closes it.
    if (isPopoverOpen()) {
        closePopover();
        return true;
    }
    // When focus is in an editable element, false lets the key reach that element instead.
    if (!isEnabled() || isEditableElement(QApplication::focusWidget()))
        return false;
    openPopover();
    return true;
}

void TrackLengthControl::changeEvent(QEvent* event) {
    // Disabling the control closes the popup.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        closePopover();
    QWidget::changeEvent(event);
}

bool TrackLengthControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_popover && event->type() == QEvent::Hide) {
        syncFromSetting(); // closing without Enter discards the draft
        return false;
    }
    if (watched == m_input && event->type() == QEvent::FocusIn) {
        // Deferred with a zero-delay timer, so the whole text is selected after the focus change
        // has been processed.
        QTimer::singleShot(0, m_input, [input = m_input] { input->selectAll(); });
        return false;
    }
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto& key = static_cast<QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
            submitExact();
            return true;
        }
        // The popover holds the keyboard: the shortcut that opened it closes it.
        if (matchesShortcut(key, u'd', isApplePlatform(hostPlatformName()))) {
            closePopover();
            return true;
        }
    }
    // Wheel events on the input are consumed here and go no further.
    if (watched == m_input && event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaly::ui
