#pragma once

#include "ui/engine/cancellation.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tessaly::ui {

using TextHandler = std::function<void(const QString&)>;

// How far work that yields to the window steps back (niceness added): far
// enough that the window's thread is scheduled first, near enough that the
// work still gets its share beside other programs of the user.
inline constexpr int kYieldingNiceness = 10;

// How a caller runs FFmpeg. Inside a job this is the job's `execution`: the
// job's signal, with both handlers set to the job's log writer.
struct ExecutionOptions {
    std::shared_ptr<CancellationSignal> signal;
    TextHandler onStdout;
    TextHandler onStderr;
    // Work the user does not wait on (analysis in the background): the
    // process runs niced, so that the window's thread gets a core at once
    // when it needs one. It loses nothing when the machine is otherwise idle.
    bool yieldsToWindow = false;

    // A run streams its output when a signal or a handler is given.
    bool streams() const { return signal || onStdout || onStderr; }
};

// The outcome of one FFmpeg run; a non-zero code is not a failure by itself.
struct ProcessResult {
    std::optional<int> code;   // none when the process ended without one
    std::optional<int> signal; // the signal that ended the process, if any
    QString stdoutText;
    QString stderrText;
    // An input ("-i" path) was an empty file: the reason for a failure.
    bool emptyInput = false;

    // Standard output and standard error joined by one line feed, leaving
    // out an empty one. Every parser of FFmpeg output reads this.
    QString combinedText() const;
};

} // namespace tessaly::ui
