/*
 * Turns raw process output into prefixed info log lines: makeJobLogWriter builds the prefix once
 * and splits each incoming piece with splitJobOutputLines.
 */
#include "ui/engine/job_log_writer.h"

#include "core/log.h"

namespace tessaly::ui {

QStringList splitJobOutputLines(const QString& piece) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = piece.size();
    // The `<=` lets a piece ending in a line feed run one more empty pass before stopping. For
    // example, "a\r\n\nb " yields "a" (the CR is cut as white space), skips the empty line, then
    // yields "b".
    while (start <= size) {
        qsizetype end = piece.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = size;
        // Trailing white space (a CR before the LF included) is cut; a lone CR
        // inside the line stays.
        qsizetype cut = end;
        while (cut > start && piece.at(cut - 1).isSpace())
            --cut;
        if (cut > start)
            lines.append(piece.mid(start, cut - start));
        if (last)
            break;
        start = end + 1;
    }
    return lines;
}

TextHandler makeJobLogWriter(JobQueue queue, const QString& kind, const QString& jobId) {
    const QString prefix =
        QStringLiteral("[job:%1] [%2] [%3] ").arg(jobQueueName(queue), kind, jobId);
    return [prefix](const QString& piece) {
        for (const QString& line : splitJobOutputLines(piece))
            logging::info(prefix + line);
    };
}

} // namespace tessaly::ui
