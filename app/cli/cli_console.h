#pragma once

#include "core/log.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

namespace tessaly::cli {

// Writes the bytes to the stream. When the reader has gone away (a closed
// pipe: "tessaly-cli … | head"), the handler set below runs once, from the
// event loop; SIGPIPE must be ignored for this to be noticed.
void writeOutput(std::FILE* stream, const QByteArray& bytes);
void setOnOutputClosed(std::function<void()> handler);

// Standard error of the command-line tool: the progress display (a bar that
// redraws itself on a terminal, plain lines otherwise), warnings and errors
// as the window logs them, and the tool's own messages.
class Console {
public:
    explicit Console(bool stderrIsTerminal);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Routes Tessaly's log lines here: warnings and errors are printed (and
    // errors kept), the rest dropped. While `quiet` holds, errors are only
    // kept (the fallout of a deliberate cancellation).
    void installLogSink();
    void setQuiet(bool quiet) { m_quiet = quiet; }
    const QStringList& errors() const { return m_errors; }

    // "Analysing", 2, 3, "files": a bar or the line "Analysing: 2/3 files".
    void progress(const QString& stage, int done, int total, const QString& detail = {});
    // Ends the bar so later text starts on a fresh line.
    void endProgress();

    // A line of the tool itself, prefixed "tessaly-cli: ".
    void message(const QString& text);
    // FFmpeg's whole output of a failed run, between marker lines (--verbose);
    // dropped while quiet.
    void ffmpegOutput(const QStringList& arguments, const QString& output);

private:
    void print(const QString& line);
    void clearBar();

    bool m_terminal;
    bool m_barShown = false;
    bool m_quiet = false;
    QString m_lastLine;
    QStringList m_errors;
};

} // namespace tessaly::cli
