/*
 * Stores string preferences in an INI file through QSettings. Every read, write and remove first
 * checks that the file is writable and was parsed without a format error, and throws Failure if
 * not. Write and remove then sync at once, so a failed save reaches the caller as a Failure naming
 * the file.
 */
#include "ui/sources/preference_store.h"

#include "core/app_paths.h"
#include "core/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tessaly::ui {

namespace {

// QSettings treats "/" as a group separator; preference keys are flat names.
QString settingsKey(const QString& key) {
    // Example: the key "window/geometry" is stored as "window_geometry", so QSettings creates no
    // nested group.
    QString flat = key;
    return flat.replace(u'/', u'_');
}

} // namespace

SettingsPreferenceStore::SettingsPreferenceStore(const QString& filePath) {
    const QString path = filePath.isEmpty() ? app_paths::settingsFilePath() : filePath;
    // Creates the file's folder before QSettings opens the file; mkpath also succeeds when the
    // folder already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

SettingsPreferenceStore::~SettingsPreferenceStore() = default;

bool SettingsPreferenceStore::isAvailable() const {
    // A file QSettings could not parse counts as unavailable, so write and remove throw before
    // setValue could replace its contents.
    return m_settings->isWritable() && m_settings->status() != QSettings::FormatError;
}

void SettingsPreferenceStore::requireAvailable() const {
    if (!isAvailable())
        throw Failure(QStringLiteral("Preference storage is unavailable."));
}

void SettingsPreferenceStore::sync() {
    m_settings->sync();
    // The status is checked only after sync, so an error writing to disk becomes a Failure here
    // rather than passing silently.
    if (m_settings->status() != QSettings::NoError)
        throw Failure(
            QStringLiteral("Could not write the preference file %1.").arg(m_settings->fileName()));
}

std::optional<QString> SettingsPreferenceStore::read(const QString& key) {
    requireAvailable();
    const QVariant value = m_settings->value(settingsKey(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsPreferenceStore::write(const QString& key, const QString& value) {
    requireAvailable();
    m_settings->setValue(settingsKey(key), value);
    sync();
}

void SettingsPreferenceStore::remove(const QString& key) {
    requireAvailable();
    m_settings->remove(settingsKey(key));
    sync();
}

} // namespace tessaly::ui
