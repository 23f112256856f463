#pragma once

#include <QString>

namespace tessaly::backend {

// The operating system's description of an error number, with the number:
// "Permission denied (os error 13)".
QString os_error_text(int errorNumber);

} // namespace tessaly::backend
