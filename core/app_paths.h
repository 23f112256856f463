#pragma once

#include <QString>

namespace tessaly::app_paths {

// Reverse-domain identifier; names the per-user cache, data/log and config
// folders, which follow the XDG variables.
inline constexpr const char* kApplicationId = "org.tessaly.Tessaly";
inline constexpr const char* kProductName = "Tessaly";

// Sets the application and organisation names that QStandardPaths derives the
// per-user folders from. Call once after creating the application object.
void configureApplicationIdentity();

QString cacheDirectory();   // $XDG_CACHE_HOME/org.tessaly.Tessaly
QString dataDirectory();    // $XDG_DATA_HOME/org.tessaly.Tessaly
QString logDirectory();     // <data>/logs
QString configDirectory();  // $XDG_CONFIG_HOME/org.tessaly.Tessaly
QString logFilePath();      // <logs>/Tessaly.log
QString settingsFilePath(); // <config>/preferences.ini

// The folder holding the running executable; the bundled ffmpeg lies there.
QString bundledFfmpegPath();
// The FFmpeg wrapper this process wrote for --ffmpeg-path (a name of its
// own in the cache folder), or empty when none was written.
QString externalFfmpegWrapperPath();
void setExternalFfmpegWrapperPath(const QString& path);

} // namespace tessaly::app_paths
