#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <functional>

namespace tessaly {

// Named events from the backend to the UI layer ("app://open-help-dialog").
// Listeners are called on the thread that emits, in the order they listened.
class EventHub {
public:
    using Listener = std::function<void(const QJsonValue& payload)>;
    using Handle = quint64;

    Handle listen(const QString& event, Listener listener);
    void unlisten(Handle handle);
    void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue::Null);

    static EventHub& instance();

private:
    struct Entry {
        QString event;
        Listener listener;
    };
    QMap<Handle, Entry> m_listeners;
    Handle m_next = 1;
};

} // namespace tessaly
