#pragma once

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>

namespace tessaly::ui {

// The captured log lines of this run, oldest first, at most kMaxLines. Lives
// in memory only.
class LogBuffer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;

    explicit LogBuffer(QObject* parent = nullptr) : QObject(parent) {}

    // Adds a line (an empty one is ignored), dropping the oldest beyond the cap.
    void append(const QString& line);
    // Empties a non-empty buffer; an empty one changes nothing.
    void clear();
    QStringList snapshot() const;
    int size() const { return static_cast<int>(m_lines.size()); }
    bool isEmpty() const { return m_lines.empty(); }
    qint64 version() const { return m_version; }
    // The returned function removes the listener.
    std::function<void()> subscribe(std::function<void()> listener);

signals:
    void changed();

private:
    void notify();

    std::deque<QString> m_lines;
    qint64 m_version = 0;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
};

} // namespace tessaly::ui
