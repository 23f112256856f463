#pragma once

#include "ui/sources/preference_store.h"

#include <QHash>

namespace tessaly::ui {

// Preferences that live only as long as the process: for runs that must not
// change what the window remembers (the command-line tool).
class MemoryPreferenceStore final : public PreferenceStore {
public:
    bool isAvailable() const override { return true; }
    std::optional<QString> read(const QString& key) override {
        return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    void write(const QString& key, const QString& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }

private:
    QHash<QString, QString> m_values;
};

} // namespace tessaly::ui
