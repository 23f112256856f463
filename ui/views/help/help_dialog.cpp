/*
 * Shows the help guide as a layer inside its parent window: the dialog becomes a child widget
 * covering the window below any visible menu bar, paints a dim backdrop and holds a panel with a
 * title, a close button and a Markdown guide in a QTextBrowser. Dark or light colours are chosen
 * once from the window palette's lightness. Event filters on the parent window and on the browser
 * viewport keep the layer and the fade bands sized to them. Links go to the given opener, and a
 * press outside the panel or the close button rejects the dialog.
 */
#include "ui/views/help/help_dialog.h"

#include "ui/i18n/message_catalogue.h"
#include "ui/views/help/help_document.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaly::ui {

namespace {

struct HelpColours {
    QColor text;
    QColor surface;
    QColor border;
    QColor link;
};

HelpColours coloursFor(bool dark) {
    if (dark)
        return {QColor(0xf6, 0xf6, 0xf6), QColor(0x1c, 0x1f, 0x24), QColor(0x2f, 0x36, 0x40),
                QColor(0x74, 0xc0, 0xfc)};
    return {QColor(0x0f, 0x0f, 0x0f), QColor(0xff, 0xff, 0xff), QColor(0xd7, 0xda, 0xdd),
            QColor(0x1c, 0x7e, 0xd6)};
}

// A band at the top or bottom of the guide that fades the text into the panel.
class EdgeFade : public QWidget {
public:
    EdgeFade(bool top, QColor surface, QWidget* parent)
        : QWidget(parent), m_top(top), m_surface(surface) {
        // Presses and wheel input go through the band to the text beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor clear = m_surface;
        clear.setAlpha(0);
        // The top band is opaque at its top and clear at its bottom; the bottom band is the
        // reverse.
        gradient.setColorAt(0, m_top ? m_surface : clear);
        gradient.setColorAt(1, m_top ? clear : m_surface);
        painter.fillRect(rect(), gradient);
    }

private:
    bool m_top;
    QColor m_surface;
};

} // namespace

HelpDialog::HelpDialog(const QString& language, UrlOpener opener, QWidget* window)
    : QDialog(window), m_language(helpLanguage(language)), m_opener(std::move(opener)) {
    // A layer inside the window rather than a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("helpDialog"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Window colour lightness below 128 selects dark colours; without a window the light ones are
    // used.
    const bool dark = window && window->palette().color(QPalette::Window).lightness() < 128;
    buildPanel(dark);
    setWindowTitle(title());
    // The filter lets a resize of the window re-place the layer.
    if (window)
        window->installEventFilter(this);
    placeOverWindow();
}

QString HelpDialog::title() const {
    return translate(QStringLiteral("help.title"),
                     {{QStringLiteral("version"), QStringLiteral(TESSALY_VERSION)}});
}

void HelpDialog::buildPanel(bool dark) {
    const HelpColours colours = coloursFor(dark);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("helpPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);

    m_title = new QLabel(title(), m_panel);
    m_title->setObjectName(QStringLiteral("helpTitle"));
    m_close = new QToolButton(m_panel);
    m_close->setObjectName(QStringLiteral("helpClose"));
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setAutoRaise(true);
    m_close->setAccessibleName(translate(QStringLiteral("inspector.close")));
    m_close->setToolTip(m_close->accessibleName());
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);

    m_browser = new QTextBrowser(m_panel);
    m_browser->setObjectName(QStringLiteral("helpBody"));
    m_browser->setFrameShape(QFrame::NoFrame);
    // Links are not followed by the browser itself; anchorClicked passes them to the opener.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFocusPolicy(Qt::StrongFocus);
    QFont font = m_browser->font();
    font.setPixelSize(kBodyFontPixels);
    m_browser->setFont(font);
    QPalette palette = m_browser->palette();
    palette.setColor(QPalette::Base, colours.surface);
    palette.setColor(QPalette::Text, colours.text);
    palette.setColor(QPalette::Link, colours.link);
    palette.setColor(QPalette::LinkVisited, colours.link);
    m_browser->setPalette(palette);
    m_browser->document()->setMarkdown(helpDocument(m_language),
                                       QTextDocument::MarkdownDialectCommonMark);
    // Styling runs after the Markdown load because it works on the document's loaded content.
    styleHelpDocument(*m_browser->document(), colours.link, kCodeFontPixels);
    // Loading pushed the cursor to the end; reading (and Tab through links) starts at the top.
    m_browser->moveCursor(QTextCursor::Start);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // An empty URL or a missing opener makes the click do nothing.
        if (!url.isEmpty() && m_opener)
            m_opener(url);
    });

    // Children of the viewport lie over the text; their geometry is set on each viewport resize in
    // eventFilter.
    m_topFade = new EdgeFade(true, colours.surface, m_browser->viewport());
    m_bottomFade = new EdgeFade(false, colours.surface, m_browser->viewport());
    m_browser->viewport()->installEventFilter(this);
    // The edges fade only where there is more text to scroll to.
    QScrollBar* scroll = m_browser->verticalScrollBar();
    // At the top the value equals the minimum and the top band hides; with nothing to scroll both
    // bands hide.
    const auto updateFades = [this, scroll] {
        m_topFade->setVisible(scroll->value() > scroll->minimum());
        m_bottomFade->setVisible(scroll->value() < scroll->maximum());
    };
    connect(scroll, &QScrollBar::valueChanged, this, updateFades);
    // Needed as well because a resize or new content changes the range without changing the value.
    connect(scroll, &QScrollBar::rangeChanged, this, updateFades);
    updateFades();

    auto* header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_close, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(20, 16, 12, 16);
    layout->setSpacing(8);
    layout->addLayout(header);
    layout->addWidget(m_browser, 1);

    // The five args fill %1 to %5 in one pass; %3 and %4 receive the text "%1" and "%2", which
    // layoutPanel later fills with border width and radius.
    m_panelStyle = QStringLiteral("#helpPanel { background: %1; border: %3px solid %2; "
                                  "border-radius: %4px; }"
                                  "#helpTitle { color: %5; font-size: 18px; font-weight: 600; }")
                       .arg(colours.surface.name(), colours.border.name(), QStringLiteral("%1"),
                            QStringLiteral("%2"), colours.text.name());
}

void HelpDialog::placeOverWindow() {
    QWidget* window = parentWidget();
    if (!window)
        return;
    // The layer covers the window below its menu bar, which stays usable.
    QRect area = window->rect();
    // The top edge moves just below a visible menu bar so the menu stays usable.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        if (QWidget* bar = main->menuWidget(); bar && bar->isVisible())
            area.setTop(bar->geometry().bottom() + 1);
    setGeometry(area);
    layoutPanel();
}

void HelpDialog::layoutPanel() {
    if (!m_panel)
        return;
    // Below the breakpoint the panel takes the whole layer.
    const bool narrow = width() < kMediumBreakpoint;
    QRect panel = rect();
    if (!narrow) {
        // Panel width is capped at kPanelWidth and kept kWindowMargin from each side, then
        // centred.
        const int panelWidth = qMin(kPanelWidth, width() - 2 * kWindowMargin);
        panel = QRect((width() - panelWidth) / 2, kWindowMargin, panelWidth,
                      height() - 2 * kWindowMargin);
    }
    m_panel->setGeometry(panel);
    // Full-window without border or rounded corners; centred with large rounded corners.
    m_panel->setStyleSheet(narrow ? m_panelStyle.arg(0).arg(0) : m_panelStyle.arg(1).arg(16));
}

void HelpDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutPanel();
}

bool HelpDialog::event(QEvent* event) {
    // Follow the window this layer lies in, also when it is moved into another one.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        placeOverWindow();
    }
    return QDialog::event(event);
}

bool HelpDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverWindow();
    if (watched == m_browser->viewport() && event->type() == QEvent::Resize) {
        const QWidget* viewport = m_browser->viewport();
        m_topFade->setGeometry(0, 0, viewport->width(), m_topFade->height());
        m_bottomFade->setGeometry(0, viewport->height() - m_bottomFade->height(), viewport->width(),
                                  m_bottomFade->height());
    }
    return QDialog::eventFilter(watched, event);
}

void HelpDialog::mousePressEvent(QMouseEvent* event) {
    // Presses that reach the layer outside the panel close the dialog.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        reject();
    // Always accepted, so no press reaches the window below.
    event->accept();
}

void HelpDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A translucent black backdrop dims the window behind the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 115));
}

void HelpDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show re-places and raises the layer, resets the guide to the top and focuses it.
    placeOverWindow();
    raise();
    m_browser->verticalScrollBar()->setValue(0);
    m_browser->setFocus(Qt::OtherFocusReason);
}

bool HelpDialog::focusNextPrevChild(bool next) {
    // Tab moves between the guide and the close button only, never to the window below.
    QWidget* target = focusWidget() == m_browser ? static_cast<QWidget*>(m_close) : m_browser;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace tessaly::ui
