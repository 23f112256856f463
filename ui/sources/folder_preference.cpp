/*
 * Remembers one folder per preference key and checks folders through the backend. load, save and
 * clear wrap the store so that a missing store remembers nothing. resolveDefaultFolder and
 * rememberSelection ask resolve_directory_path whether a stored folder still exists and whether
 * two paths name the same directory.
 */
#include "ui/sources/folder_preference.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "ui/sources/preference_store.h"

#include <QJsonObject>

namespace tessaly::ui {

QCoro::Task<std::optional<QString>> resolveDirectoryPath(const CommandBridge* bridge,
                                                         QString path) {
    // Without a bridge no folder can be checked, so every path counts as unresolved.
    if (!bridge)
        co_return std::nullopt;
    QJsonObject args;
    args.insert(QStringLiteral("path"), path);
    QJsonValue reply;
    try {
        auto call = bridge->invoke(QStringLiteral("resolve_directory_path"), args);
        reply = co_await call;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    // A reply that is not a string, or is an empty one, counts as no directory.
    if (!reply.isString() || reply.toString().isEmpty())
        co_return std::nullopt;
    co_return reply.toString();
}

FolderPreference::FolderPreference(PreferenceStore* store, QString key,
                                   FolderPreferenceMessages messages, const CommandBridge* bridge)
    : m_store(store), m_key(std::move(key)), m_messages(std::move(messages)), m_bridge(bridge) {}

const CommandBridge* FolderPreference::bridge() const {
    // The current bridge is looked up on each call, so one made current after construction is
    // still used.
    return m_bridge ? m_bridge : CommandBridge::current();
}

std::optional<QString> FolderPreference::load() const {
    if (!m_store || !m_store->isAvailable())
        return std::nullopt;
    try {
        const auto value = m_store->read(m_key);
        if (!value || value->isEmpty())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        // An unreadable value is removed, so the next load does not fail the same way.
        clear();
        return std::nullopt;
    }
}

void FolderPreference::save(const QString& folder) const {
    if (!m_store || !m_store->isAvailable())
        throw Failure(m_messages.unavailable);
    if (folder.isEmpty())
        throw Failure(m_messages.required);
    m_store->write(m_key, folder);
}

void FolderPreference::clear() const {
    if (!m_store)
        return;
    try {
        m_store->remove(m_key);
    } catch (const std::exception&) {
        // Forgetting a folder is best effort.
    }
}

QCoro::Task<std::optional<QString>>
FolderPreference::resolveDefaultFolder(std::optional<QString> fallbackFolder,
                                       FallbackFinder finder) const {
    if (const auto stored = load()) {
        auto check = resolveDirectoryPath(bridge(), *stored);
        const auto resolved = co_await check;
        // The stored text is returned as saved, not in the backend's resolved form. A stored
        // folder that no longer resolves falls through to the fallbacks.
        if (resolved)
            co_return stored;
    }
    if (fallbackFolder)
        co_return fallbackFolder;
    if (finder) {
        try {
            co_return finder();
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> FolderPreference::rememberSelection(QString selected,
                                                      std::optional<QString> reference) const {
    if (reference) {
        // Identical text needs no backend call. Otherwise both paths are resolved, and they count
        // as the same only when both resolve to equal text, as with a trailing slash on just one
        // of them.
        bool same = selected == *reference;
        if (!same) {
            auto first = resolveDirectoryPath(bridge(), selected);
            const auto selectedResolved = co_await first;
            auto second = resolveDirectoryPath(bridge(), *reference);
            const auto referenceResolved = co_await second;
            same = selectedResolved && referenceResolved && *selectedResolved == *referenceResolved;
        }
        if (same) {
            // Choosing the reference folder removes the key instead of storing a copy of the
            // reference.
            clear();
            co_return;
        }
    }
    save(selected);
}

} // namespace tessaly::ui
