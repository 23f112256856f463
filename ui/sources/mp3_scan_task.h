#pragma once

#include "ui/engine/cancellation.h"
#include "ui/sources/mp3_frame_scan.h"

#include <QCoroTask>
#include <QThreadPool>
#include <memory>

namespace tessaly::ui {

// How a background frame scan ended: a scan (none for a file that is no MP3
// or cannot be read), a cancellation, or the text of an unexpected failure.
struct Mp3ScanOutcome {
    std::optional<Mp3FrameScan> scan;
    bool cancelled = false;
    std::optional<QString> error;
};

// The pool MP3 frame scans run on: apart from the global pool that backend
// commands use, so a folder lookup never waits behind a long scan. It is
// never destroyed, so quitting does not wait for a scan either.
QThreadPool& mp3ScanPool();

// Scans the file on the scan pool; setting `signal` stops the scan within a
// few thousand frames.
QCoro::Task<Mp3ScanOutcome> scanMp3InBackground(QString path,
                                                std::shared_ptr<CancellationSignal> signal);

} // namespace tessaly::ui
