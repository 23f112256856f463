#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tessaly::ui {

class CancellationSignal;

// The exact duration of a raw AAC stream (ADTS frames, optionally behind an
// ID3v2 tag), counted from its frame headers: FFmpeg only estimates it from
// the bitrate, which can be minutes off for a long book. None when the file
// does not start with ADTS frames or cannot be read. `stop` is asked now and
// then; a true answer ends the walk with none.
std::optional<double> countAdtsDuration(const QString& path, const std::function<bool()>& stop);

// countAdtsDuration on a worker thread; setting `signal` stops it.
QCoro::Task<std::optional<double>>
countAdtsDurationInBackground(QString path, std::shared_ptr<CancellationSignal> signal);

} // namespace tessaly::ui
