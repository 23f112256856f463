/*
 * Decides when a decode stopped clearly short of the length the file's header claims, and logs a
 * translated warning with both lengths as clock times.
 */
#include "ui/sources/truncated_source.h"

#include "core/log.h"
#include "ui/i18n/message_catalogue.h"

#include <algorithm>
#include <cmath>

namespace tessaly::ui {

// A gap of more than 0.5 s counts. With a claimed 200 s, 199.6 decoded is not short and 199 is. A
// zero decoded length never counts.
bool decodesShortOfClaim(double decodedSeconds, double claimedSeconds) {
    return decodedSeconds > 0 && claimedSeconds - decodedSeconds > 0.5;
}

// Rounds to hundredths and clamps negatives to 0: 80.04 gives "1:20.04" and 3661.5 gives
// "1:01:01.50". Minutes are zero-padded only when hours are shown.
QString clockText(double seconds) {
    const qint64 hundredths = std::llround(std::max(0.0, seconds) * 100);
    const qint64 hours = hundredths / 360000;
    const qint64 minutes = hundredths / 6000 % 60;
    const QString rest = QStringLiteral("%1.%2")
                             .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
                             .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

void warnTruncatedSource(const QString& path, double decodedSeconds, double claimedSeconds) {
    logging::write(LogLevel::Warn,
                   translate(QStringLiteral("analysis.truncatedSource"),
                             {{QStringLiteral("path"), path},
                              {QStringLiteral("decoded"), clockText(decodedSeconds)},
                              {QStringLiteral("claimed"), clockText(claimedSeconds)}}));
}

} // namespace tessaly::ui
