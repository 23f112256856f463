/*
 * Writes everything the command-line tool puts on standard error: the progress display, forwarded
 * warnings and errors, and the tool's own messages, all through writeOutput. Once a write fails
 * with EPIPE, writeOutput drops every later write and runs the closed-output handler from the
 * event loop, after the current print has returned. Console remembers whether a bar is on screen
 * and the last progress text. clearBar wipes a shown bar before any other text, so that text
 * starts at column 0, and endProgress resets both. The log sink captures `this`, so the destructor
 * removes it.
 */
#include "app/cli/cli_console.h"

#include <QTimer>
#include <cerrno>
#include <cstdio>

namespace tessaly::cli {

namespace {
constexpr int kBarWidth = 30;

// A function-local static, so the handler exists before any call sets or runs it.
std::function<void()>& closedHandler() {
    static std::function<void()> handler;
    return handler;
}
// Never reset: after the first EPIPE the process stays silent on every stream passed to
// writeOutput.
bool g_outputClosed = false;
} // namespace

void setOnOutputClosed(std::function<void()> handler) {
    closedHandler() = std::move(handler);
}

void writeOutput(std::FILE* stream, const QByteArray& bytes) {
    if (g_outputClosed)
        return;
    // Cleared first so that a stale EPIPE left by an earlier call cannot mark this write as a
    // closed pipe.
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
        std::fflush(stream) == 0;
    // Only EPIPE counts; any other short write or flush failure is ignored, and later writes are
    // still attempted.
    if (written || errno != EPIPE)
        return;
    // Set before scheduling, so when many writes fail in a row the handler is queued only once.
    g_outputClosed = true;
    // Not from inside whatever is printing: the handler cancels jobs.
    QTimer::singleShot(0, [] {
        if (closedHandler())
            closedHandler()();
    });
}

Console::Console(bool stderrIsTerminal) : m_terminal(stderrIsTerminal) {}

Console::~Console() {
    logging::setSink({});
}

void Console::installLogSink() {
    // Errors are appended to m_errors before any filtering, so they are kept even while quiet.
    // Only warnings and errors reach stderr.
    logging::setSink([this](LogLevel level, const QString& text) {
        if (level == LogLevel::Error)
            m_errors.append(text);
        if (level != LogLevel::Warn && level != LogLevel::Error)
            return;
        if (m_quiet)
            return;
        // Erases a shown bar first; otherwise the warning would be printed over the rest of the
        // bar line.
        clearBar();
        logging::writeToStderr(level, text);
        std::fflush(stderr);
    });
}

void Console::print(const QString& line) {
    writeOutput(stderr, line.toUtf8());
}

void Console::clearBar() {
    if (!m_barShown)
        return;
    // Carriage return plus the ANSI erase-to-end-of-line sequence, which leaves the cursor at the
    // start of an empty line.
    print(QStringLiteral("\r\x1b[K"));
    m_barShown = false;
}

void Console::progress(const QString& stage, int done, int total, const QString& detail) {
    const QString counts = QStringLiteral("%1/%2").arg(done).arg(total);
    if (!m_terminal) {
        QString line = QStringLiteral("%1: %2").arg(stage, counts);
        if (!detail.isEmpty())
            line += u' ' + detail;
        // Without a terminal, identical consecutive lines are printed once. Repeated calls with 2,
        // 3 and "files" give one "Analysing: 2/3 files" line.
        if (line != m_lastLine)
            print(line + u'\n');
        m_lastLine = line;
        return;
    }
    // Example: done 2, total 3 gives 2*30/3 = 20 '#' and 10 '.'. A total of 0 draws an empty bar.
    const int filled = total > 0 ? done * kBarWidth / total : 0;
    QString bar = QStringLiteral("\r\x1b[K%1 [%2%3] %4")
                      .arg(stage.leftJustified(10), QString(filled, u'#'),
                           QString(kBarWidth - filled, u'.'), counts);
    if (!detail.isEmpty())
        bar += u' ' + detail;
    // A redraw is skipped only when the same bar text is already on screen.
    if (m_barShown && bar == m_lastLine)
        return;
    m_lastLine = bar;
    print(bar);
    m_barShown = true;
}

// The newline keeps the final bar visible. Clearing m_lastLine makes the next progress call print
// even if its text matches.
void Console::endProgress() {
    if (m_barShown)
        print(QStringLiteral("\n"));
    m_barShown = false;
    m_lastLine.clear();
}

void Console::message(const QString& text) {
    clearBar();
    print(QStringLiteral("tessaly-cli: ") + text + u'\n');
}

void Console::ffmpegOutput(const QStringList& arguments, const QString& output) {
    if (m_quiet)
        return;
    clearBar();
    QString text = QStringLiteral("tessaly-cli: ffmpeg %1 failed; its output:\n")
                       .arg(arguments.join(QLatin1Char(' ')));
    text += output.trimmed();
    text += QStringLiteral("\ntessaly-cli: end of ffmpeg output\n");
    print(text);
}

} // namespace tessaly::cli
