/*
 * Exposes the track-length slider to assistive technology through its own accessible interface,
 * which reports the slider's value as the formatted duration rather than a raw count of seconds. A
 * factory registered once with QAccessible picks out the slider by class name and wraps it. The
 * wrapper also serves the value interface, so a screen reader can read and set the value and learn
 * the range and a one-minute step.
 */
#include "ui/views/panels/track_length_accessible.h"

#include "ui/views/panels/panel_texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSlider>

namespace tessaly::ui {

namespace {

class TrackLengthAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackLengthAccessible(QSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return formatDurationText(slider()->value());
        return QAccessibleWidget::text(type);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    // 60 seconds, one minute, the same size as the slider's arrow-key steps.
    QVariant minimumStepSize() const override { return 60; }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

QAccessibleInterface* trackLengthFactory(const QString& className, QObject* object) {
    // Only this class name gets the wrapper; anything else returns nullptr, so other factories or
    // Qt's default interface handle it.
    if (className == QLatin1String("tessaly::ui::TrackLengthSlider") && object &&
        object->isWidgetType())
        return new TrackLengthAccessible(static_cast<QSlider*>(object));
    return nullptr;
}

} // namespace

void installTrackLengthAccessibility() {
    // The function-local static runs the lambda on the first call only, so each slider constructor
    // can call this without registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(trackLengthFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tessaly::ui
