#pragma once

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace tessaly::ui {

// Persistent string keys with string values. A store may be unavailable (no
// writable settings file); every operation may fail with tessaly::Failure.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool isAvailable() const = 0;
    // The stored value, or none when the key is absent.
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// The application's store: an INI file in the per-user config folder.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    // Opens the file at `filePath`; empty means the application's settings file.
    explicit SettingsPreferenceStore(const QString& filePath = {});
    ~SettingsPreferenceStore() override;

    bool isAvailable() const override;
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    void requireAvailable() const;
    void sync();

    std::unique_ptr<QSettings> m_settings;
};

} // namespace tessaly::ui
