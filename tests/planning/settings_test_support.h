/*
 * Test doubles for settings code: an in-memory preference store whose availability, reads and
 * writes can each be made to fail, and a scope guard that diverts the global log sink into a list
 * until it is destroyed. Tests set the public flags, hand the store over, then inspect values and
 * removed.
 */
#pragma once

#include "core/failure.h"
#include "core/log.h"
#include "ui/sources/preference_store.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <memory>

namespace tessaly::test {

// An in-memory store that can be switched off or made to fail, standing in
// for a device whose settings file is missing or broken.
class FlakyPreferenceStore : public ui::PreferenceStore {
public:
    bool available = true;
    bool readsFail = false;
    bool writesFail = false;
    QHash<QString, QString> values;
    QStringList removed;

    bool isAvailable() const override { return available; }
    std::optional<QString> read(const QString& key) override {
        if (readsFail)
            throw Failure(QStringLiteral("read failed"));
        const auto found = values.constFind(key);
        return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    void write(const QString& key, const QString& value) override {
        if (writesFail)
            throw Failure(QStringLiteral("disk full"));
        values.insert(key, value);
    }
    void remove(const QString& key) override {
        // Removal ignores both failure flags and records every key asked for, even one that was
        // never stored, so tests can check the exact order of removals.
        removed.append(key);
        values.remove(key);
    }
};

// Collects the lines logged while alive.
class LoggedLines {
public:
    LoggedLines() {
        auto lines = m_lines;
        // The lambda holds its own copy of the shared pointer, so the sink and at() read the same
        // list.
        m_previous = logging::setSink([lines](LogLevel level, const QString& text) {
            lines->append({level, text});
        });
    }
    ~LoggedLines() { logging::setSink(std::move(m_previous)); }
    QStringList at(LogLevel level) const {
        QStringList texts;
        for (const auto& [lineLevel, text] : *m_lines)
            if (lineLevel == level)
                texts.append(text);
        return texts;
    }

private:
    std::shared_ptr<QList<QPair<LogLevel, QString>>> m_lines =
        std::make_shared<QList<QPair<LogLevel, QString>>>();
    LogSink m_previous;
};

} // namespace tessaly::test
