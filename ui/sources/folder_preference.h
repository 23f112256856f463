#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace tessaly {
class CommandBridge;
}

namespace tessaly::ui {

class PreferenceStore;

// The two texts a remembered folder fails with.
struct FolderPreferenceMessages {
    QString unavailable; // there is no usable store
    QString required;    // an empty folder was to be saved
};

// A folder remembered on one preference key (the last import folder, the last
// export parent folder). A missing or unavailable store simply remembers
// nothing; folders are checked through the backend's resolve_directory_path.
class FolderPreference {
public:
    using FallbackFinder = std::function<std::optional<QString>()>;

    // `store` may be null (no store at all); `bridge` null means the current one.
    FolderPreference(PreferenceStore* store, QString key, FolderPreferenceMessages messages,
                     const CommandBridge* bridge = nullptr);

    const QString& key() const { return m_key; }

    // The stored folder; none when there is no store, no value or an empty one.
    // A value that cannot be read is removed.
    std::optional<QString> load() const;
    // Throws Failure with the "unavailable" or "required" message.
    void save(const QString& folder) const;
    // Removes the key; failures are ignored.
    void clear() const;

    // The remembered folder while it still exists, else the fallback folder,
    // else the finder's answer (none if it throws).
    QCoro::Task<std::optional<QString>> resolveDefaultFolder(std::optional<QString> fallbackFolder,
                                                             FallbackFinder finder = {}) const;

    // Remembers `selected`, unless it names the same folder as `reference`
    // (then the key is cleared). Throws what save throws.
    QCoro::Task<void> rememberSelection(QString selected,
                                        std::optional<QString> reference = std::nullopt) const;

private:
    const CommandBridge* bridge() const;

    PreferenceStore* m_store;
    QString m_key;
    FolderPreferenceMessages m_messages;
    const CommandBridge* m_bridge;
};

// resolve_directory_path through the bridge; a failing call counts as none.
QCoro::Task<std::optional<QString>> resolveDirectoryPath(const CommandBridge* bridge, QString path);

} // namespace tessaly::ui
