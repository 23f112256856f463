#pragma once

#include "ui/views/help/url_opener.h"

#include <QDialog>

class QLabel;
class QTextBrowser;
class QToolButton;

namespace tessaly::ui {

// The user guide in a modal layer over the main window. It is drawn inside the
// window: a dimmed backdrop that closes the dialog when clicked, and a panel with
// a fixed header (title, close button) above the scrolling guide. Below the
// medium breakpoint the panel fills the window; from it up it is a centred
// extra-large dialog. Links go to the opener and never navigate the guide.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMediumBreakpoint = 768;
    static constexpr int kPanelWidth = 780;  // the extra-large dialog size
    static constexpr int kWindowMargin = 16; // 1 rem around the centred panel
    static constexpr int kBodyFontPixels = 16;
    static constexpr int kCodeFontPixels = 11; // 0.7 rem

    HelpDialog(const QString& language, UrlOpener opener, QWidget* window);

    QString language() const { return m_language; }
    QTextBrowser* browser() const { return m_browser; }
    QWidget* panel() const { return m_panel; }
    QString title() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildPanel(bool dark);
    void placeOverWindow();
    void layoutPanel();

    QString m_language;
    QString m_panelStyle; // with %1 border width and %2 corner radius
    UrlOpener m_opener;
    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QTextBrowser* m_browser = nullptr;
    QWidget* m_topFade = nullptr;
    QWidget* m_bottomFade = nullptr;
};

} // namespace tessaly::ui
