/*
 * Tests the help guide and its dialog: the Markdown guides in two languages, how a requested
 * language picks a guide, how links are styled and which ones may leave the application, and how
 * the dialog opens, scrolls, closes and sizes itself inside a main window. The document tests call
 * helpDocument, isOpenableUrl and styleHelpDocument directly. The dialog tests go through
 * openHelpDialog with a URL callback that records or ignores the links it gets. The OpenHelp
 * fixture first shows a 1100x600 window, and the menu test reaches the dialog through the shared
 * EventHub event.
 */
#include "core/event_hub.h"
#include "ui/views/help/help_dialog.h"
#include "ui/views/help/help_document.h"
#include "ui/views/help/help_menu.h"
#include "ui/views/help/url_opener.h"

#include <QMainWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::ui;

namespace {

QStringList sectionHeadings(const QString& markdown) {
    QStringList headings;
    // Matches only second-level headings at a line start (MultilineOption makes ^ and $ work per
    // line); '### x' does not match because its third character is '#', not a space.
    static const QRegularExpression heading(QStringLiteral("^## (.+)$"),
                                            QRegularExpression::MultilineOption);
    for (auto it = heading.globalMatch(markdown); it.hasNext();)
        headings << it.next().captured(1).trimmed();
    return headings;
}

// The English guide must have these ten headings in this order; for the German guide only the
// count and the first heading are checked.
const QStringList kEnglishSections = {"How to cut audio files",
                                      "Supported audio",
                                      "Importing files",
                                      "Analysis controls",
                                      "Tracks",
                                      "Title, format, and encoding",
                                      "Exporting",
                                      "Keyboard shortcuts",
                                      "FFmpeg",
                                      "Links"};

TEST(HelpGuides, BothLanguagesHaveTheTenSectionsInOrder) {
    EXPECT_EQ(sectionHeadings(helpDocument("en")), kEnglishSections);
    const QStringList german = sectionHeadings(helpDocument("de"));
    // Stops on a count mismatch so first() below is never called on an empty list, and prints the
    // headings that were found.
    ASSERT_EQ(german.size(), kEnglishSections.size()) << german.join(" | ").toStdString();
    EXPECT_EQ(german.first(), "So schneiden Sie Audiodateien");
    EXPECT_NE(helpDocument("de"), helpDocument("en"));
    for (const char* language : {"en", "de"}) {
        const QString guide = helpDocument(language);
        // Both explain how to use another FFmpeg, with examples in code blocks.
        EXPECT_TRUE(guide.contains("--ffmpeg-path")) << language;
        // Four fences make at least two code blocks, since each block has an opening and a closing
        // fence.
        EXPECT_GE(guide.count("```"), 4) << language;
        // Everything is plain CommonMark: no syntax is left over as text.
        QTextDocument rendered;
        rendered.setMarkdown(guide, QTextDocument::MarkdownDialectCommonMark);
        const QString text = rendered.toPlainText();
        // Each marker found in the plain text means Markdown that was not turned into formatting,
        // for example an unclosed ** or a link without its target.
        for (const char* syntax : {"**", "](", "|---", "| ", "```", "## ", "<"})
            EXPECT_FALSE(text.contains(QLatin1String(syntax))) << language << ": " << syntax;
    }
}

struct LanguageCase {
    const char* language;
    const char* expectedGuide;
};

// gtest finds this PrintTo and prints the case as its language code in failure messages.
void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.language;
}

class HelpLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(HelpLanguage, ShowsTheGuideOfTheCatalogueLanguage) {
    QMainWindow window;
    window.resize(1100, 600);
    HelpDialog* dialog = openHelpDialog(window, GetParam().language, [](const QUrl&) {});
    EXPECT_EQ(dialog->language(), GetParam().expectedGuide);
    const QString firstSection = GetParam().expectedGuide == QLatin1String("de")
                                     ? QStringLiteral("So schneiden Sie Audiodateien")
                                     : QStringLiteral("How to cut audio files");
    EXPECT_TRUE(dialog->browser()->toPlainText().contains(firstSection));
    EXPECT_EQ(dialog->title(), "Tessaly " TESSALY_VERSION);
}

// These cases expect any casing of 'de', with or without a region after '_' or '-', to give
// German, while 'deu', 'fr' and the empty string give English.
INSTANTIATE_TEST_SUITE_P(
    Languages, HelpLanguage,
    ::testing::Values(LanguageCase{"de_AT", "de"}, LanguageCase{"de", "de"},
                      LanguageCase{"DE-ch", "de"}, LanguageCase{"fr", "en"},
                      LanguageCase{"en", "en"}, LanguageCase{"deu", "en"}, LanguageCase{"", "en"}),
    [](const auto& info) {
        const std::string name = info.param.language;
        // Test names may hold only letters, digits and underscores, so '-' becomes '_' (DE-ch
        // gives DE_ch) and the empty language is named 'empty'.
        return name.empty() ? std::string("empty")
                            : QString::fromStdString(name).replace('-', '_').toStdString();
    });

// The first link of the rendered guide and the point where it is drawn.
QPair<QString, QPoint> firstLink(QTextBrowser& browser) {
    QTextDocument* document = browser.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) {
                QTextCursor cursor(document);
                // One past the fragment start puts the cursor inside the link, so cursorRect lands
                // on the link text and not on the character before it.
                cursor.setPosition(it.fragment().position() + 1);
                browser.setTextCursor(cursor);
                // Scrolls the link into view so the returned point lies inside the viewport for
                // the hover and the click.
                browser.ensureCursorVisible();
                return {it.fragment().charFormat().anchorHref(),
                        browser.cursorRect(cursor).center()};
            }
    // An empty href tells the caller the guide has no link.
    return {};
}

class OpenHelp : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1100, 600);
        window.show();
        // Clicks, focus and tool tips need the window to be exposed on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QMainWindow window;
    QList<QUrl> opened;
};

TEST_F(OpenHelp, AClickedLinkGoesToTheOpenerAndTheGuideStays) {
    HelpDialog* dialog = openHelpDialog(window, "en", [this](const QUrl& url) { opened << url; });
    QTextBrowser* browser = dialog->browser();
    const QString before = browser->toPlainText();
    const auto [href, point] = firstLink(*browser);
    ASSERT_FALSE(href.isEmpty());
    // Pointing at it shows its address.
    QHelpEvent hover(QEvent::ToolTip, point, browser->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(browser->viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), href);
    QToolTip::hideText();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(href));
    EXPECT_TRUE(opened.first().scheme().startsWith("http"));
    // The guide must not navigate: same text, no source set, and its first block is still the
    // first line of the text.
    EXPECT_EQ(browser->toPlainText(), before);
    EXPECT_TRUE(browser->source().isEmpty());
    EXPECT_EQ(browser->document()->findBlock(0).text(), before.section('\n', 0, 0));
}

TEST_F(OpenHelp, EveryOpeningStartsAtTheTopWithFocusOnTheText) {
    HelpDialog* dialog = openHelpDialog(window, "en", [](const QUrl&) {});
    QScrollBar* scroll = dialog->browser()->verticalScrollBar();
    // Without a scrollable guide, the scroll reset checked after reopening would pass trivially.
    ASSERT_GT(scroll->maximum(), 0) << "the guide should be longer than the dialog";
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(dialog->browser()->textCursor().position(), 0);
    EXPECT_EQ(QApplication::focusWidget(), dialog->browser());
    // Scrolls to the bottom so that the second opening must reset the position to pass.
    scroll->setValue(scroll->maximum());

    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::keyClick(dialog->browser(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    // Once the dialog has finished, the window reports no open dialog, even before deletion.
    EXPECT_EQ(openedHelpDialog(window), nullptr);
    // Processes deferred deletions so the old dialog is gone and findChildren below counts only
    // the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    HelpDialog* again = openHelpDialog(window, "en", [](const QUrl&) {});
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(again->browser()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(window.findChildren<HelpDialog*>().size(), 1);
}

TEST_F(OpenHelp, ClosesFromItsButtonAndFromAClickOutsideThePanel) {
    HelpDialog* dialog = openHelpDialog(window, "en", [](const QUrl&) {});
    QSignalSpy finished(dialog, &QDialog::finished);
    // (40,40) lies inside the panel, while (4,4) in dialog coordinates is expected to fall outside
    // it.
    QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(finished.count(), 0) << "a click on the panel keeps it open";
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(finished.count(), 1);

    HelpDialog* second = openHelpDialog(window, "en", [](const QUrl&) {});
    // A closed dialog is not reused; opening again creates a new one.
    ASSERT_NE(second, dialog);
    QSignalSpy closed(second, &QDialog::finished);
    second->findChild<QToolButton*>("helpClose")->click();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(OpenHelp, FillsTheWindowBelowTheMediumBreakpoint) {
    HelpDialog* dialog = openHelpDialog(window, "en", [](const QUrl&) {});
    const QRect wide = dialog->panel()->geometry();
    // At 1100 px the panel is narrower than the dialog, centred horizontally, and leaves at least
    // kWindowMargin above and below.
    EXPECT_LT(wide.width(), dialog->width());
    EXPECT_EQ(wide.center().x(), dialog->rect().center().x());
    EXPECT_LE(wide.height(), dialog->height() - 2 * HelpDialog::kWindowMargin);

    // 700 px is below the medium breakpoint, so the dialog takes the window's width and the panel
    // fills the whole dialog rect.
    window.resize(700, 600);
    // Lets the resize reach the dialog and its layout before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->geometry().width(), 700);
    EXPECT_EQ(dialog->panel()->geometry(), dialog->rect());
}

TEST_F(OpenHelp, TheMenuEventOpensOneDialogWhileTheWindowLives) {
    int opened = 0;
    auto* other = new QMainWindow;
    // The other window counts openings through its callback; window is set up without one, and the
    // checks below expect that to open its help dialog.
    installHelpMenuListener(*other, [&opened] { ++opened; });
    installHelpMenuListener(window);
    tessaly::EventHub::instance().emitEvent("app://open-help-dialog");
    tessaly::EventHub::instance().emitEvent("app://open-help-dialog");
    // Both events reached the other window's callback, yet the main window still holds one dialog,
    // so a second event opens no second dialog.
    EXPECT_EQ(opened, 2);
    EXPECT_NE(openedHelpDialog(window), nullptr);
    EXPECT_EQ(window.findChildren<HelpDialog*>().size(), 1);

    // Once the other window is deleted its listener no longer fires, so the count stays at 2.
    delete other;
    tessaly::EventHub::instance().emitEvent("app://open-help-dialog");
    EXPECT_EQ(opened, 2);
}

TEST(HelpLinks, OnlyWebAndContactLinksLeaveTheApplication) {
    // Web and contact schemes pass, and so does an upper-case scheme.
    for (const char* url : {"https://ffmpeg.org/", "http://example.org/a?b=c", "mailto:a@b.example",
                            "tel:+491234", "HTTPS://FFMPEG.ORG"})
        EXPECT_TRUE(isOpenableUrl(QUrl(url))) << url;
    // Local files, scripts, other transfer schemes, fragment-only or relative links and the empty
    // URL must all stay in the application.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/",
                            "#links", "relative/page.html", ""})
        EXPECT_FALSE(isOpenableUrl(QUrl(url))) << url;
}

TEST(HelpRendering, LinksAreStyledAndEmptyLinksAreText) {
    QTextDocument document;
    document.setMarkdown("See [FFmpeg](https://ffmpeg.org/) and [nothing]().\n\n"
                         "```\ntessaly --ffmpeg-path /a/very/long/path/to/ffmpeg\n```\n",
                         QTextDocument::MarkdownDialectCommonMark);
    // Styles with link colour #1c7ed6 and code pixel size 11 so the checks below can compare exact
    // values.
    styleHelpDocument(document, QColor("#1c7ed6"), 11);
    bool sawLink = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (it.fragment().text().contains("FFmpeg")) {
                sawLink = true;
                EXPECT_TRUE(format.isAnchor());
                EXPECT_EQ(format.toolTip(), "https://ffmpeg.org/");
                EXPECT_EQ(format.foreground().color(), QColor("#1c7ed6"));
                EXPECT_TRUE(format.fontUnderline());
            }
            // A link with an empty target is not kept as an anchor and gets no underline.
            if (it.fragment().text().contains("nothing")) {
                EXPECT_FALSE(format.isAnchor());
                EXPECT_FALSE(format.fontUnderline());
            }
        }
        if (block.text().startsWith("tessaly --ffmpeg-path")) {
            // Long command lines in code blocks must wrap instead of staying on one unbroken line.
            EXPECT_FALSE(block.blockFormat().nonBreakableLines()) << "code blocks wrap";
            // The code font takes the pixel size passed to styleHelpDocument.
            EXPECT_EQ(block.begin().fragment().charFormat().font().pixelSize(), 11);
        }
    }
    // Makes the test fail if the loop never met the link fragment at all.
    EXPECT_TRUE(sawLink);
}

} // namespace
