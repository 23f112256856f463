#include "ui/sources/chapter_marks.h"

#include <QRegularExpression>
#include <cmath>

namespace tessaly::ui {

QList<SourceChapter> parseProbeChapters(const QString& text) {
    static const QRegularExpression chapterLine(
        QStringLiteral(R"(^\s*Chapter #\d+:\d+: start (-?[0-9.]+), end (-?[0-9.]+))"));
    static const QRegularExpression titleLine(QStringLiteral(R"(^\s*title\s*:(.*)$)"));
    // A line that ends a chapter's block: the next chapter, a stream, another
    // input or output, or the file's own duration line.
    static const QRegularExpression blockEnd(
        QStringLiteral(R"(^\s*(?:Stream #|Input #|Output #|Duration:|Chapters:))"));

    QList<SourceChapter> chapters;
    bool inChapter = false;  // the last chapter line read was a usable mark
    bool titleTaken = false; // its block already gave a title
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (const auto match = chapterLine.match(line); match.hasMatch()) {
            bool startOk = false;
            bool endOk = false;
            const double start = match.captured(1).toDouble(&startOk);
            const double end = match.captured(2).toDouble(&endOk);
            inChapter = startOk && endOk && std::isfinite(start) && std::isfinite(end);
            titleTaken = false;
            if (inChapter)
                chapters.append({start, end, QString()});
            continue;
        }
        if (!inChapter)
            continue;
        if (blockEnd.match(line).hasMatch()) {
            inChapter = false;
            continue;
        }
        if (titleTaken)
            continue;
        if (const auto match = titleLine.match(line); match.hasMatch()) {
            chapters.last().title = match.captured(1).trimmed();
            titleTaken = true;
        }
    }
    return chapters;
}

} // namespace tessaly::ui
