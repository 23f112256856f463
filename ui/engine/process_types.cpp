/*
 * Joins the two captured outputs of a run, leaving out whichever one is empty.
 */
#include "ui/engine/process_types.h"

namespace tessaly::ui {

QString ProcessResult::combinedText() const {
    if (stdoutText.isEmpty())
        return stderrText;
    if (stderrText.isEmpty())
        return stdoutText;
    return stdoutText + QLatin1Char('\n') + stderrText;
}

} // namespace tessaly::ui
