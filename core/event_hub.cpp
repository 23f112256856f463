/*
 * Stores listeners under ever-growing handles in an ordered map, so an emit walks them in
 * listening order and calls the ones whose event name matches.
 */
#include "core/event_hub.h"

namespace tessaly {

EventHub::Handle EventHub::listen(const QString& event, Listener listener) {
    const Handle handle = m_next++;
    m_listeners.insert(handle, Entry{event, std::move(listener)});
    return handle;
}

void EventHub::unlisten(Handle handle) {
    m_listeners.remove(handle);
}

void EventHub::emitEvent(const QString& event, const QJsonValue& payload) {
    // Copy first: a listener may unlisten itself or others.
    const auto snapshot = m_listeners;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        if (it->event == event && m_listeners.contains(it.key()))
            it->listener(payload);
}

EventHub& EventHub::instance() {
    static EventHub hub;
    return hub;
}

} // namespace tessaly
