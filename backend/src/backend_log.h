#pragma once

#include "core/log.h"

#include <QFile>
#include <QMutex>
#include <QString>

namespace tessaly::backend {

// The one backend log file for both halves: message text only, minimum level
// info. Lines from the UI layer arrive at the level the UI layer gives.
class BackendLog {
public:
    static constexpr qint64 kRotateAtBytes = 5 * 1024 * 1024;

    // Opens (creating the folder) the file; a log that cannot open stays
    // silent rather than stopping the application.
    explicit BackendLog(QString filePath);

    // Writes `message` when `level` is info or above. `target` ("tessaly_lib",
    // "ui") only takes part in level filtering.
    void write(LogLevel level, const QString& target, const QString& message);

    const QString& filePath() const { return m_path; }

    // The process-wide log, once start-up has opened it (may be null).
    static BackendLog* current();
    static void setCurrent(BackendLog* log);

private:
    void rotateIfLarge();

    QString m_path;
    QFile m_file;
    QMutex m_mutex;
};

} // namespace tessaly::backend
