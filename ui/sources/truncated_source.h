#pragma once

#include <QString>

namespace tessaly::ui {

// True when a decode that ended at `decodedSeconds` falls clearly short of
// the `claimedSeconds` the file's header promises (a cut-off download, a
// damaged file), beyond the rounding of FFmpeg's progress times.
bool decodesShortOfClaim(double decodedSeconds, double claimedSeconds);

// Warns (log and notification) that the file is truncated or damaged, with
// how much of it decodes and how much it claims, as clock times.
void warnTruncatedSource(const QString& path, double decodedSeconds, double claimedSeconds);

// "1:20.04" or "432:00:00.00": hours only when there are some.
QString clockText(double seconds);

} // namespace tessaly::ui
