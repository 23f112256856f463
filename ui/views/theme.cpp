/*
 * Derives everything the UI is styled with from two fixed colour sets: a palette, a Qt style sheet
 * built by replacing @-placeholders, a diagonal background gradient and a choice of font family. A
 * ColorMode picks the light or dark set; it comes from a forced mode (first taken from an
 * environment variable) or is inferred from the application palette's lightness. ThemeController
 * is a named child of a top-level window: it settles on the mode, reapplies font, palette and
 * sheet when the mode changes, and emits changed. colorModeFor lets any widget ask which mode its
 * window is in.
 */
#include "ui/views/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QWidget>
#include <QtMath>

namespace tessaly::ui {

namespace {

// Light-mode values, given positionally in the order of ColorTokens' members; colorTokens returns
// this set for any mode other than Dark.
const ColorTokens kLight{
    QColor(0x0f0f0f), QColor(0x5f646b), QColor(0xffffff), QColor(0xf4f6f8),
    QColor(0xd7dadd), QColor(0xeef2f5), QColor(0xe7f0f4), QColor(0x228be6),
    QColor(0x1c7ed6), QColor(0xffffff), QColor(0xe03131), QColor(0xfff5f5),
    QColor(0x2f9e44), QColor(0xe8590c), QColor(0x0ca678), QColor(15, 23, 42, 28),
};

// Dark-mode values, matching kLight entry for entry by position.
const ColorTokens kDark{
    QColor(0xf6f6f6), QColor(0xa7b0ba), QColor(0x1c1f24), QColor(0x242a31),
    QColor(0x2f3640), QColor(0x1f2328), QColor(0x121417), QColor(0x339af0),
    QColor(0x4dabf7), QColor(0xffffff), QColor(0xff6b6b), QColor(0x3a2226),
    QColor(0x51cf66), QColor(0xff922b), QColor(0x20c997), QColor(0, 0, 0, 110),
};

// Opaque colours become "#rrggbb"; any other alpha is written with integer channels, so a colour
// at alpha 30 becomes "rgba(r,g,b,30)", with the alpha kept on the 0–255 scale.
QString css(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Takes the colour by value, so the token passed in is left unchanged.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

} // namespace

const ColorTokens& colorTokens(ColorMode mode) {
    return mode == ColorMode::Dark ? kDark : kLight;
}

// Recognises only these six names; "app.background" gives the gradient's start colour, and any
// other name returns an invalid default QColor.
QColor tokenColor(ColorMode mode, const QString& name) {
    const ColorTokens& t = colorTokens(mode);
    if (name == QLatin1String("app.text"))
        return t.text;
    if (name == QLatin1String("app.textMuted"))
        return t.textMuted;
    if (name == QLatin1String("app.surface"))
        return t.surface;
    if (name == QLatin1String("app.surfaceMuted"))
        return t.surfaceMuted;
    if (name == QLatin1String("app.border"))
        return t.border;
    if (name == QLatin1String("app.background"))
        return t.backgroundFrom;
    return {};
}

// Both lists end in "sans-serif", which fontFamily treats as the system font. Any token other than
// "app.splash" gets the body list.
QStringList fontList(const QString& token) {
    if (token == QLatin1String("app.splash"))
        return {QStringLiteral("Montserrat"), QStringLiteral("Inter"),
                QStringLiteral("sans-serif")};
    return {QStringLiteral("Inter"), QStringLiteral("sans-serif")};
}

// Returns the first listed family that is installed, compared case-insensitively; reaching
// "sans-serif" returns the platform's general font family. For "app.splash" with Montserrat
// missing but Inter present, the result is "Inter". The bundled fonts are registered first so they
// count as installed.
QString fontFamily(const QString& token) {
    registerBundledFonts();
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : fontList(token)) {
        if (family == QLatin1String("sans-serif"))
            return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // Reached only for a list that has no "sans-serif" entry.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

void registerBundledFonts() {
    // The static flag limits registration to once per process; later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Registers four Inter weights as .otf files and two Montserrat weights as .ttf files from the
    // resources; the ids returned are not kept.
    for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold"})
        QFontDatabase::addApplicationFont(
            QStringLiteral(":/fonts/Inter-%1.otf").arg(QLatin1String(weight)));
    for (const char* weight : {"700", "800"})
        QFontDatabase::addApplicationFont(
            QStringLiteral(":/fonts/Montserrat-%1.ttf").arg(QLatin1String(weight)));
}

// Infers the mode from the active palette: a window darker than its text means dark. Window
// lightness 30 against text lightness 240 gives Dark; equal lightness gives Light.
ColorMode colorModeOf(const QPalette& palette) {
    const int window = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int text = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    return window < text ? ColorMode::Dark : ColorMode::Light;
}

std::optional<ColorMode> colorModeOverride() {
    // Case and surrounding spaces are ignored, so " Dark " forces dark; an unset variable or any
    // other value gives nullopt, leaving the mode to the palette.
    const QString value = qEnvironmentVariable("TESSALY_THEME").trimmed().toLower();
    if (value == QLatin1String("dark"))
        return ColorMode::Dark;
    if (value == QLatin1String("light"))
        return ColorMode::Light;
    return std::nullopt;
}

QBrush backgroundBrush(ColorMode mode, const QRectF& rect) {
    // A CSS-style 135-degree gradient: towards the bottom right, with the line
    // long enough that both far corners get the end colours.
    const double angle = qDegreesToRadians(135.0);
    // In Qt's y-down coordinates, 135 degrees gives the direction (0.707, 0.707), which points to
    // the bottom right.
    const QPointF direction(std::sin(angle), -std::cos(angle));
    // half is the reach of the rectangle's half-extent along that direction: for a 200×100 rect it
    // is (141.4 + 70.7) / 2 = 106.1, so the line runs from (25, −25) to (175, 125) and the
    // top-left and bottom-right corners land exactly on stops 0 and 1.
    const double half =
        (std::abs(rect.width() * direction.x()) + std::abs(rect.height() * direction.y())) / 2.0;
    const QPointF center = rect.center();
    QLinearGradient gradient(center - direction * half, center + direction * half);
    const ColorTokens& t = colorTokens(mode);
    gradient.setColorAt(0, t.backgroundFrom);
    gradient.setColorAt(1, t.backgroundTo);
    return QBrush(gradient);
}

// Maps the tokens onto palette roles for widgets that paint from the palette rather than from the
// style sheet. Tooltips swap text and surface colours, and disabled text in three roles uses the
// muted colour at alpha 150.
QPalette paletteFor(ColorMode mode) {
    const ColorTokens& t = colorTokens(mode);
    QPalette p;
    p.setColor(QPalette::Window, t.backgroundFrom);
    p.setColor(QPalette::WindowText, t.text);
    p.setColor(QPalette::Base, t.surface);
    p.setColor(QPalette::AlternateBase, t.surfaceMuted);
    p.setColor(QPalette::Text, t.text);
    p.setColor(QPalette::PlaceholderText, t.textMuted);
    p.setColor(QPalette::Button, t.surface);
    p.setColor(QPalette::ButtonText, t.text);
    p.setColor(QPalette::BrightText, t.accentText);
    p.setColor(QPalette::Highlight, t.accent);
    p.setColor(QPalette::HighlightedText, t.accentText);
    p.setColor(QPalette::ToolTipBase, t.text);
    p.setColor(QPalette::ToolTipText, t.surface);
    p.setColor(QPalette::Link, t.accent);
    p.setColor(QPalette::Mid, t.border);
    p.setColor(QPalette::Midlight, t.surfaceMuted);
    p.setColor(QPalette::Dark, t.border);
    p.setColor(QPalette::Shadow, t.shadow);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withAlpha(t.textMuted, 150));
    return p;
}

QString styleSheetFor(ColorMode mode) {
    const ColorTokens& t = colorTokens(mode);
    const bool dark = mode == ColorMode::Dark;
    // The sheet is a template: each @name is later replaced with a colour in CSS form or, for
    // @bodyFamily, with a font family name.
    QString s = QStringLiteral(R"(
QWidget { color: @text; font-family: "@bodyFamily"; }
QMenuBar { background: @surface; border-bottom: 1px solid @border; padding: 2px 6px; }
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 6px; }
QMenuBar::item:selected { background: @surfaceMuted; }
QMenu { background: @surface; border: 1px solid @border; border-radius: 8px; padding: 4px; }
QMenu::item { padding: 6px 22px 6px 14px; border-radius: 6px; }
QMenu::item:selected { background: @accentFaint; }
QMenu::item:disabled { color: @disabledText; }
QMenu::separator { height: 1px; background: @border; margin: 4px 8px; }
QToolTip { background: @tipBg; color: @tipText; border: none; border-radius: 6px; padding: 5px 8px; }
QFrame[card="true"] { background: @surface; border: 1px solid @border; border-radius: 14px; }
QFrame[listBody="true"] { background: @surfaceMuted; border: 1px solid @border; border-radius: 10px; }
QLabel { background: transparent; border: none; }
QLabel[role="heading"] { font-size: 15px; font-weight: 600; }
QLabel[role="title"] { font-size: 22px; font-weight: 700; }
QLabel[role="muted"] { color: @muted; }
QLabel[role="small"] { color: @muted; font-size: 12px; }
QLabel[badge] { border-radius: 9px; padding: 2px 9px; font-size: 11px; font-weight: 600; }
QLabel[badge="neutral"] { background: @surfaceMuted; color: @muted; border: 1px solid @border; }
QLabel[badge="accent"] { background: @accentFaint; color: @accent; }
QLabel[badge="green"] { background: @successFaint; color: @success; }
QLabel[badge="orange"] { background: @warningFaint; color: @warning; }
QPushButton, QToolButton { background: @surface; border: 1px solid @border; border-radius: 8px;
    padding: 6px 14px; font-weight: 500; min-height: 18px; }
QPushButton:hover, QToolButton:hover { background: @surfaceMuted; }
QPushButton:pressed, QToolButton:pressed { background: @border; }
QPushButton:focus, QToolButton:focus { border-color: @accent; }
QPushButton:disabled, QToolButton:disabled { color: @disabledText; background: @surfaceMuted; }
QPushButton[variant="primary"] { background: @accent; border-color: @accent; color: @accentText; font-weight: 600; }
QPushButton[variant="primary"]:hover { background: @accentHover; border-color: @accentHover; }
QPushButton[variant="primary"]:disabled { background: @disabledBg; border-color: @disabledBg; color: @disabledText; }
QPushButton[variant="subtle"], QToolButton[variant="subtle"] { background: transparent; border-color: transparent; padding: 4px 10px; }
QPushButton[variant="subtle"]:hover, QToolButton[variant="subtle"]:hover { background: @surfaceMuted; }
QToolButton[variant="icon"] { background: transparent; border: 1px solid transparent; padding: 4px; border-radius: 8px; }
QToolButton[variant="icon"]:hover { background: @surfaceMuted; border-color: @border; }
QLineEdit, QComboBox, QAbstractSpinBox { background: @surface; border: 1px solid @border; border-radius: 8px;
    padding: 5px 9px; selection-background-color: @accent; selection-color: @accentText; }
QLineEdit:focus, QComboBox:focus, QAbstractSpinBox:focus { border-color: @accent; }
QLineEdit:disabled, QComboBox:disabled, QAbstractSpinBox:disabled { color: @disabledText; background: @surfaceMuted; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @border; border-radius: 8px;
    selection-background-color: @accentFaint; selection-color: @text; outline: none; padding: 4px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 3px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: @muted; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 3px; min-width: 28px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QListView { background: transparent; border: none; outline: none; }
QSlider::groove:horizontal { height: 4px; background: @border; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent; border-radius: 2px; }
QSlider::handle:horizontal { background: @surface; border: 2px solid @accent; width: 12px; height: 12px;
    margin: -6px 0; border-radius: 8px; }
QSlider::handle:horizontal:disabled { border-color: @border; }
QSlider::sub-page:horizontal:disabled { background: @border; }
QProgressBar { background: @border; border: none; border-radius: 4px; }
QProgressBar::chunk { background: @accent; border-radius: 4px; }
QFrame[role="notification"] { background: @surface; border: 1px solid @border; border-radius: 10px; }
QFrame[role="errorCard"] { background: transparent; border: none; }
QFrame[role="jobCard"] { background: @surface; border: 1px solid @border; border-radius: 8px; }
QFrame[role="queueColumn"] { background: @surfaceMuted; border: 1px solid @border; border-radius: 10px; }
QFrame[role="splashCard"] { background: @surface; border: 1px solid @border; border-radius: 18px; }
QFrame[role="placeholder"] { background: transparent; border: 1px dashed @border; border-radius: 10px; }
)");
    // The order matters because replace does plain substring substitution: each longer name comes
    // before the shorter name it starts with (@textMuted before @text, @surfaceMuted before
    // @surface, @accentHover, @accentText and @accentFaint before @accent, and so on). Otherwise
    // "@surfaceMuted" would become the surface colour followed by "Muted".
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("@textMuted"), css(t.textMuted)},
        {QStringLiteral("@text"), css(t.text)},
        {QStringLiteral("@muted"), css(t.textMuted)},
        {QStringLiteral("@surfaceMuted"), css(t.surfaceMuted)},
        {QStringLiteral("@surface"), css(t.surface)},
        {QStringLiteral("@border"), css(t.border)},
        {QStringLiteral("@accentHover"), css(t.accentHover)},
        {QStringLiteral("@accentText"), css(t.accentText)},
        {QStringLiteral("@accentFaint"), css(withAlpha(t.accent, dark ? 60 : 30))},
        {QStringLiteral("@accent"), css(t.accent)},
        {QStringLiteral("@successFaint"), css(withAlpha(t.success, dark ? 55 : 32))},
        {QStringLiteral("@success"), css(t.success)},
        {QStringLiteral("@warningFaint"), css(withAlpha(t.warning, dark ? 55 : 32))},
        {QStringLiteral("@warning"), css(t.warning)},
        {QStringLiteral("@disabledText"), css(withAlpha(t.textMuted, 160))},
        {QStringLiteral("@disabledBg"), css(dark ? QColor(0x2f3640) : QColor(0xe3e7eb))},
        {QStringLiteral("@scrollHandle"), css(withAlpha(t.textMuted, 90))},
        {QStringLiteral("@bodyFamily"), fontFamily(QStringLiteral("app.body"))},
        {QStringLiteral("@tipBg"), css(dark ? QColor(0xe9ecef) : QColor(0x25292e))},
        {QStringLiteral("@tipText"), css(dark ? QColor(0x1c1f24) : QColor(0xf8f9fa))},
    };
    // Each name replaces all of its occurrences, in the list's order.
    for (const auto& [name, value] : values)
        s.replace(name, value);
    return s;
}

// Parented to the window and given a fixed object name, so that of() can find it as a direct
// child; the constructor applies a theme right away through refresh.
ThemeController::ThemeController(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("themeController"));
    // The environment override becomes the initial forced mode; setForcedMode can replace it
    // later.
    m_forced = colorModeOverride();
    // The application itself hears of palette changes; the window of theme
    // changes of the platform.
    window->installEventFilter(this);
    qApp->installEventFilter(this);
    refresh();
}

// Passing nullopt goes back to following the application palette.
void ThemeController::setForcedMode(std::optional<ColorMode> mode) {
    m_forced = mode;
    refresh();
}

void ThemeController::refresh() {
    // A forced mode wins; otherwise the mode is inferred from the application palette.
    const ColorMode mode = m_forced.value_or(colorModeOf(QApplication::palette()));
    // Skips the work when the mode is unchanged, but always applies on the first call, because
    // m_applied stays false until apply runs.
    if (m_applied && mode == m_mode)
        return;
    apply(mode);
}

// Returns null for a null widget or for a window without a controller; only direct children of the
// widget's top-level window are searched.
ThemeController* ThemeController::of(const QWidget* widget) {
    if (!widget)
        return nullptr;
    return widget->window()->findChild<ThemeController*>(QStringLiteral("themeController"),
                                                         Qt::FindDirectChildrenOnly);
}

// Only events delivered to the window trigger a refresh, and m_applying drops those that arrive
// while apply is changing the palette and sheet, which keeps apply from being re-entered. The
// event is always passed on, never filtered out.
bool ThemeController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && !m_applying &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        refresh();
    return QObject::eventFilter(watched, event);
}

void ThemeController::apply(ColorMode mode) {
    // Returns without effect when m_window is null.
    if (!m_window)
        return;
    m_applying = true;
    // Recorded before the widgets change, so later refresh calls compare against the mode being
    // applied.
    m_mode = mode;
    m_applied = true;
    // Colours switch in one step: nothing animates while the sheet changes.
    m_window->setUpdatesEnabled(false);
    // On every apply, the window font is set to the body family at 13 pixels, before the sheet is
    // replaced.
    QFont font = m_window->font();
    font.setFamily(fontFamily(QStringLiteral("app.body")));
    font.setPixelSize(13);
    m_window->setFont(font);
    // The style sheet keeps the palette it found when it was set, so the
    // sheet goes first and comes back after the new palette.
    m_window->setStyleSheet(QString());
    m_window->setPalette(paletteFor(mode));
    m_window->setStyleSheet(styleSheetFor(mode));
    m_window->setUpdatesEnabled(true);
    // A single update after re-enabling repaints the window in the new colours.
    m_window->update();
    m_applying = false;
    // Emitted after m_applying is cleared, so handlers may call refresh or setForcedMode.
    emit changed(mode);
}

// With no controller, or with a null widget, the mode is inferred from the application palette,
// and TESSALY_THEME plays no part.
ColorMode colorModeFor(const QWidget* widget) {
    if (auto* controller = ThemeController::of(widget))
        return controller->mode();
    return colorModeOf(QApplication::palette());
}

} // namespace tessaly::ui
