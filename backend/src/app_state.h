#pragma once

#include <QString>
#include <any>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace tessaly::backend {

// What the command line decided; created before anything else and never
// changed afterwards.
struct AppCliState {
    std::optional<QString> ffmpegPath;
};

// Per-type registry of the backend's state (one value per type).
class StateRegistry {
public:
    template <typename T> void manage(T value) { m_values[typeid(T)] = std::move(value); }

    template <typename T> const T* get() const {
        auto it = m_values.find(typeid(T));
        return it == m_values.end() ? nullptr : std::any_cast<T>(&it->second);
    }

private:
    std::unordered_map<std::type_index, std::any> m_values;
};

} // namespace tessaly::backend
