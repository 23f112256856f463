/*
 * Enforces the window's keyboard and pointer rules through two event filters installed on the
 * whole application, each ignoring widgets outside its own window. ShortcutRouter reads Ctrl/Cmd
 * letter keys once, at the widget they reach first. It claims them at ShortcutOverride and turns
 * the key press into signals, gated by the flags its owner sets. PointerPolicy swallows context
 * menus and wheel or touch-move events outside editable elements and scroll regions, and sends
 * wheels over value controls to the scroll area beneath. Both rely on isEditableElement, which
 * walks the parent chain up to the window.
 */
#include "ui/views/window_input.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSysInfo>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidget>

namespace tessaly::ui {

// Prefers Qt's product name; when that is empty or "unknown", falls back to the kernel type, such
// as "linux".
QString hostPlatformName() {
    const QString product = QSysInfo::productType();
    if (!product.isEmpty() && product != QLatin1String("unknown"))
        return product;
    return QSysInfo::kernelType();
}

bool isApplePlatform(const QString& platformName) {
    // Lowercasing first makes the substring test case-insensitive, so "macOS" and "iPadOS" both
    // match.
    const QString name = platformName.toLower();
    for (const char* part : {"mac", "iphone", "ipad", "ipod"})
        if (name.contains(QLatin1String(part)))
            return true;
    return false;
}

bool matchesShortcut(const QKeyEvent& event, QChar letter, bool applePlatform) {
    // Rejecting auto-repeat makes a held shortcut fire its action only once.
    if (event.isAutoRepeat())
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & (Qt::AltModifier | Qt::ShiftModifier))
        return false;
    // Qt reports letter keys by their uppercase code, so 'o' is compared with Key_O.
    if (event.key() != letter.toUpper().unicode())
        return false;
    // Qt reports the Command key as Control on Apple platforms (and the
    // Control key as Meta) unless the application turned that swap off.
    const bool swapped =
        applePlatform && !QCoreApplication::testAttribute(Qt::AA_MacDontSwapCtrlAndMeta);
    const Qt::KeyboardModifier control = swapped ? Qt::MetaModifier : Qt::ControlModifier;
    const Qt::KeyboardModifier command = swapped ? Qt::ControlModifier : Qt::MetaModifier;
    // Example: on macOS with the default swap, Command arrives as ControlModifier, so wanted is
    // ControlModifier and other is MetaModifier; Cmd+O matches, while Ctrl+O (reported as Meta)
    // does not. Elsewhere wanted is ControlModifier, and a held Meta key rejects the shortcut.
    const Qt::KeyboardModifier wanted = applePlatform ? command : control;
    const Qt::KeyboardModifier other = applePlatform ? control : command;
    return (mods & wanted) && !(mods & other);
}

bool isEditableElement(const QWidget* widget) {
    // The walk includes the window itself and stops there, so properties of widgets outside the
    // window are never read.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property("tessalyEditable").toBool())
            return true;
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QComboBox*>(w))
            return true;
        // A text editor ends the walk with its own answer, so a read-only text view counts as not
        // editable even inside a widget marked tessalyEditable.
        if (auto* edit = qobject_cast<const QTextEdit*>(w))
            return !edit->isReadOnly();
        if (auto* edit = qobject_cast<const QPlainTextEdit*>(w))
            return !edit->isReadOnly();
    }
    return false;
}

ShortcutRouter::ShortcutRouter(QWidget* window, QString platformName)
    : QObject(window), m_window(window), m_apple(isApplePlatform(platformName)) {
    // Filtering on the application lets it see key events before the target widgets do; the
    // destructor removes the filter again.
    qApp->installEventFilter(this);
}

ShortcutRouter::~ShortcutRouter() {
    qApp->removeEventFilter(this);
}

void ShortcutRouter::setBlockingJobActive(bool active) {
    setDisabledParts(active, m_helpOpen);
}

void ShortcutRouter::setHelpOpen(bool open) {
    setDisabledParts(m_blockingJobActive, open);
}

void ShortcutRouter::setDisabledParts(bool blocking, bool help) {
    // Emits only when the combined state flips. For example, opening help during a blocking job
    // leaves shortcutsDisabled true and emits nothing.
    const bool before = shortcutsDisabled();
    m_blockingJobActive = blocking;
    m_helpOpen = help;
    if (before != shortcutsDisabled())
        emit shortcutsDisabledChanged(shortcutsDisabled());
}

void ShortcutRouter::setTrackLengthHandler(std::function<bool(QKeyEvent&)> handler) {
    m_trackLengthHandler = std::move(handler);
}

ShortcutRouter::Action ShortcutRouter::actionFor(const QKeyEvent& event) const {
    if (matchesShortcut(event, QLatin1Char('o'), m_apple))
        return Action::Import;
    if (matchesShortcut(event, QLatin1Char('s'), m_apple))
        return Action::Export;
    if (matchesShortcut(event, QLatin1Char('d'), m_apple))
        return Action::TrackLength;
    if (matchesShortcut(event, QLatin1Char('i'), m_apple))
        return Action::Inspector;
    return Action::None;
}

bool ShortcutRouter::belongsToWindow(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    // Once the window is destroyed, the null QPointer matches no widget, so every event passes
    // through.
    return widget && m_window && widget->window() == m_window;
}

bool ShortcutRouter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    if (!belongsToWindow(watched))
        return false;
    // Decide once, where the key arrives first (the focus widget, else the
    // window); an ignored key travelling up to the parents is not re-read.
    QWidget* first = QApplication::focusWidget();
    // With no focus widget, or focus in another window, the window itself is where the key is
    // read.
    if (!first || first->window() != m_window)
        first = m_window;
    if (watched != first)
        return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    const Action action = actionFor(key);
    if (action == Action::None)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Keep the key away from menu and widget shortcuts: it arrives as a
        // key press, which decides.
        key.accept();
        return true;
    }
    return handle(action, key);
}

bool ShortcutRouter::handle(Action action, QKeyEvent& event) {
    // While disabled, the key is still accepted and filtered, so it reaches neither the focused
    // element nor any other shortcut.
    if (shortcutsDisabled()) {
        event.accept();
        return true;
    }
    switch (action) {
    case Action::Import:
        // An import during an export, or an export that is blocked, emits nothing, but the key is
        // still consumed below.
        if (!m_exportRunning)
            emit importRequested();
        break;
    case Action::Export:
        if (!m_analysisRunning && !m_exportRunning && m_canExport)
            emit exportRequested();
        break;
    case Action::TrackLength:
        // With no handler, or when the handler declines, the key press passes on unaccepted to the
        // focused element.
        if (!m_trackLengthHandler || !m_trackLengthHandler(event))
            return false;
        break;
    case Action::Inspector:
        emit inspectorToggleRequested();
        break;
    case Action::None:
        return false;
    }
    event.accept();
    return true;
}

PointerPolicy::PointerPolicy(QWidget* window) : QObject(window), m_window(window) {
    qApp->installEventFilter(this);
}

PointerPolicy::~PointerPolicy() {
    qApp->removeEventFilter(this);
}

bool PointerPolicy::allowsContextMenu(const QWidget* target) {
    return isEditableElement(target);
}

bool PointerPolicy::allowsWheel(const QWidget* target) {
    if (isEditableElement(target))
        return true;
    for (const QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property("tessalyScrollRegion").toBool())
            return true;
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    }
    return false;
}

QWidget* PointerPolicy::valueControlAt(QWidget* target) {
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        // A scroll bar is itself a QAbstractSlider, so it is excluded first and keeps its own
        // wheel handling; the walk ends there too.
        if (qobject_cast<QScrollBar*>(w))
            return nullptr;
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return w;
    }
    return nullptr;
}

// A wheel turned over a choice box, slider or spin box would change its value
// while the user only meant to scroll; it goes to the scroll area below.
static void scrollBeneath(QWidget* control, const QWheelEvent& wheel) {
    // Starts at the control's parent and forwards to the nearest scroll area's viewport, with the
    // position remapped into viewport coordinates. With no scroll area up to the window, the wheel
    // is simply lost.
    for (QWidget* w = control->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area)
            continue;
        QWidget* viewport = area->viewport();
        const QPointF global = wheel.globalPosition();
        QWheelEvent forwarded(viewport->mapFromGlobal(global), global, wheel.pixelDelta(),
                              wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(),
                              wheel.inverted());
        QCoreApplication::sendEvent(viewport, &forwarded);
        return;
    }
}

bool PointerPolicy::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ContextMenu && type != QEvent::Wheel && type != QEvent::TouchUpdate)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_window || widget->window() != m_window)
        return false;
    if (type == QEvent::Wheel) {
        // The redirect comes before the allow rules, so a wheel over a spin box, which counts as
        // editable, still never changes its value.
        if (QWidget* control = valueControlAt(widget)) {
            scrollBeneath(control, static_cast<QWheelEvent&>(*event));
            event->accept();
            return true;
        }
    }
    // Touch-move events are judged by the wheel rule, since both scroll.
    const bool allowed =
        type == QEvent::ContextMenu ? allowsContextMenu(widget) : allowsWheel(widget);
    // Allowed events pass on untouched; any other is accepted and filtered, so no widget receives
    // it.
    if (allowed)
        return false;
    event->accept();
    return true;
}

} // namespace tessaly::ui
