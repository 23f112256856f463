/*
 * Builds the per-user cache, data and config folders from generic QStandardPaths locations joined
 * with the fixed application identifier, and puts the log and settings files below them. The one
 * piece of mutable state is the path of the FFmpeg wrapper this process wrote, kept behind a mutex
 * so any thread can read or replace it.
 */
#include "core/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace tessaly::app_paths {

namespace {
// With XDG_CACHE_HOME=/home/u/.cache, the cache folder becomes /home/u/.cache/org.tessaly.Tessaly.
QString locate(QStandardPaths::StandardLocation base) {
    // Generic locations plus our identifier, so the folders do not depend on
    // whether an organisation name happens to be set.
    return QDir(QStandardPaths::writableLocation(base)).filePath(QLatin1String(kApplicationId));
}
} // namespace

void configureApplicationIdentity() {
    QCoreApplication::setApplicationName(QLatin1String(kProductName));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tessaly.org"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
}

QString cacheDirectory() {
    return locate(QStandardPaths::GenericCacheLocation);
}
QString dataDirectory() {
    return locate(QStandardPaths::GenericDataLocation);
}
QString logDirectory() {
    return QDir(dataDirectory()).filePath(QStringLiteral("logs"));
}
QString configDirectory() {
    return locate(QStandardPaths::GenericConfigLocation);
}

QString logFilePath() {
    return QDir(logDirectory()).filePath(QLatin1String(kProductName) + QStringLiteral(".log"));
}

QString settingsFilePath() {
    return QDir(configDirectory()).filePath(QStringLiteral("preferences.ini"));
}

// Names the file ffmpeg beside the executable. applicationDirPath needs the application object to
// exist.
QString bundledFfmpegPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ffmpeg"));
}

namespace {
QMutex wrapperMutex;
QString wrapperPath;
} // namespace

QString externalFfmpegWrapperPath() {
    const QMutexLocker lock(&wrapperMutex);
    return wrapperPath;
}

void setExternalFfmpegWrapperPath(const QString& path) {
    const QMutexLocker lock(&wrapperMutex);
    wrapperPath = path;
}

} // namespace tessaly::app_paths
