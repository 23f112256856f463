/*
 * Loads the embedded Markdown guide for a language and restyles a QTextDocument that has rendered
 * it. styleHelpDocument sets wrapping for the whole document, then visits each block once:
 * spaceBlock sets its margins, and styleCodeBlock makes a code block wrap and shrinks its font.
 * Links are restyled in a separate pass at the end. Their positions are gathered first, because
 * rewriting formats while walking fragments would merge and split the fragments being walked.
 */
#include "ui/views/help/help_document.h"

#include "ui/i18n/language.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextOption>
#include <QTextTable>

namespace tessaly::ui {

namespace {

// A block counts as code if the Markdown import marked it as fenced, gave it a language, or made
// its lines unbreakable. styleCodeBlock clears the last flag, so a restyled block is recognised
// only through the first two.
bool isCodeBlock(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeFence) ||
           format.hasProperty(QTextFormat::BlockCodeLanguage) || format.nonBreakableLines();
}

// Clears nonBreakableLines so long code lines wrap inside the panel, and sets the line height to
// 145 % of normal. It then selects the whole block and merges in a font with the new pixel size.
// FontPropertiesSpecifiedOnly leaves any property not set on that font as the characters already
// have it.
void styleCodeBlock(const QTextBlock& block, int codePixelSize) {
    QTextCursor cursor(block);
    QTextBlockFormat blockFormat = block.blockFormat();
    blockFormat.setNonBreakableLines(false);
    blockFormat.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(blockFormat);
    // The cursor starts at the block's first position; KeepAnchor stretches the selection to the
    // block's end.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat charFormat;
    QFont font = block.charFormat().font();
    font.setPixelSize(codePixelSize);
    charFormat.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    cursor.mergeCharFormat(charFormat);
}

// A stretch of anchor text, given by document position and length, with the format it had when it
// was collected.
struct LinkRun {
    int position;
    int length;
    QTextCharFormat format;
};

// Collected first, then restyled: changing formats merges and splits fragments.
QList<LinkRun> linkRuns(const QTextDocument& document) {
    QList<LinkRun> runs;
    // A link that spans several fragments, for example one with bold inside, yields one run per
    // fragment.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                runs.append(
                    {it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
    return runs;
}

// Each run's whole format is replaced with setCharFormat rather than merged. That is why the
// collected format is edited and written back.
void styleLinks(QTextDocument& document, const QColor& linkColour) {
    for (LinkRun& run : linkRuns(document)) {
        QTextCursor cursor(&document);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat& format = run.format;
        const QString href = format.anchorHref();
        // An anchor without a URL loses its anchor flag, its href, its colour and its underline,
        // so it reads as plain text.
        if (href.isEmpty()) {
            format.setAnchor(false);
            format.clearProperty(QTextFormat::AnchorHref);
            format.clearForeground();
            format.setFontUnderline(false);
        } else {
            format.setForeground(linkColour);
            format.setFontUnderline(true);
            format.setToolTip(href);
        }
        cursor.setCharFormat(format);
    }
}

// Spacing between blocks as a browser draws it: a blank line after paragraphs,
// lists and code, room above headings. Table cells keep their own.
void spaceBlock(const QTextBlock& block) {
    if (QTextCursor(block).currentTable())
        return;
    QTextBlockFormat format = block.blockFormat();
    // Only the document's first block counts as first, so a heading that opens the guide gets no
    // top margin.
    const bool first = !block.previous().isValid();
    if (format.headingLevel() > 0) {
        format.setTopMargin(first ? 0 : 20);
        format.setBottomMargin(8);
    } else if (QTextList* list = block.textList()) {
        // The last item of a list gets the 12-pixel paragraph gap, and every other item gets 2. In
        // a three-item list, items 0 and 1 get 2 and item 2 gets 12.
        const bool lastItem = list->item(list->count() - 1) == block;
        format.setBottomMargin(lastItem ? 12 : 2);
    } else if (isCodeBlock(block) && block.next().isValid() && isCodeBlock(block.next())) {
        format.setBottomMargin(0);
    } else {
        format.setBottomMargin(12);
    }
    QTextCursor(block).setBlockFormat(format);
}

} // namespace

QString helpLanguage(const QString& catalogueLanguage) {
    return languageForLocale(catalogueLanguage);
}

QString helpDocument(const QString& language) {
    // Resolves to the resource ":/help/de.md" or ":/help/en.md". A file that cannot be opened
    // yields an empty string.
    QFile file(QStringLiteral(":/help/%1.md").arg(helpLanguage(language)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void styleHelpDocument(QTextDocument& document, const QColor& linkColour, int codePixelSize) {
    QTextOption option = document.defaultTextOption();
    // Breaks at word boundaries where possible and mid-word otherwise, so long URLs and paths
    // cannot widen the panel.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        spaceBlock(block);
        if (isCodeBlock(block))
            styleCodeBlock(block, codePixelSize);
    }
    // Runs after the block loop, so the link positions it collects reflect the finished block
    // formats.
    styleLinks(document, linkColour);
}

} // namespace tessaly::ui
