/*
 * Formats an errno value as the system's message, decoded from the local 8-bit encoding, followed
 * by the number.
 */
#include "backend/src/os_error.h"

#include <cstring>

namespace tessaly::backend {

QString os_error_text(int errorNumber) {
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
        .arg(errorNumber);
}

} // namespace tessaly::backend
