#pragma once

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tessaly::ui {

enum class ColorMode { Light, Dark };

// The named colours every panel paints with. The first seven are the shared
// tokens (`app.text` ... `app.background`); the rest are the accents Tessaly
// uses for buttons, badges and states.
struct ColorTokens {
    QColor text;           // app.text
    QColor textMuted;      // app.textMuted
    QColor surface;        // app.surface
    QColor surfaceMuted;   // app.surfaceMuted
    QColor border;         // app.border
    QColor backgroundFrom; // app.background, gradient start (top left)
    QColor backgroundTo;   // app.background, gradient end (bottom right)
    QColor accent;         // blue: primary buttons, focus, drop line
    QColor accentHover;
    QColor accentText; // text on the accent
    QColor danger;     // red: stop buttons, error rows, error notifications
    QColor dangerFaint;
    QColor success; // green: running badge
    QColor warning; // orange: queued badge, warning notifications
    QColor teal;    // play buttons
    QColor shadow;
};

const ColorTokens& colorTokens(ColorMode mode);

// Looks a token up by its shared name ("app.text", "app.surfaceMuted", ...).
// The background gives its gradient's start colour; unknown names an invalid colour.
QColor tokenColor(ColorMode mode, const QString& name);

// Font tokens: `app.body` and `app.splash` as font lists, first choice first.
QStringList fontList(const QString& token);
// The first family of the token's list that is installed (generic names
// "sans-serif" resolve to the system's default sans family).
QString fontFamily(const QString& token);
// Adds the fonts embedded in the application to the font database (once).
void registerBundledFonts();

// Light when the palette's window colour is lighter than its text colour.
ColorMode colorModeOf(const QPalette& palette);
// "light" / "dark" from TESSALY_THEME (for screenshots and manual checks).
std::optional<ColorMode> colorModeOverride();

// The 135-degree gradient of `app.background` across a rectangle.
QBrush backgroundBrush(ColorMode mode, const QRectF& rect);
QPalette paletteFor(ColorMode mode);
QString styleSheetFor(ColorMode mode);

// Keeps one window in the colour mode of the system: applies palette, style
// sheet and body font, and re-applies them when the application palette or the
// platform theme changes.
class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(QWidget* window);

    ColorMode mode() const { return m_mode; }
    // A fixed mode instead of the system's; nullopt follows the system again.
    void setForcedMode(std::optional<ColorMode> mode);
    // Re-reads the system mode and applies it when it changed.
    void refresh();

    // The controller attached to a widget's window, if any.
    static ThemeController* of(const QWidget* widget);

signals:
    void changed(tessaly::ui::ColorMode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(ColorMode mode);

    QPointer<QWidget> m_window;
    ColorMode m_mode = ColorMode::Light;
    std::optional<ColorMode> m_forced;
    bool m_applied = false;
    bool m_applying = false;
};

// The mode a widget should paint in (its window's controller, else the app palette).
ColorMode colorModeFor(const QWidget* widget);

} // namespace tessaly::ui
