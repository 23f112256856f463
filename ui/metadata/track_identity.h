#pragma once

#include <QString>
#include <optional>

namespace tessaly::ui {

// What makes an exported track itself: its title and number, and the project
// title as album (none when the project has no title).
struct TrackIdentity {
    QString title;
    std::optional<QString> album;
    int trackNumber = 0;
    int totalTracks = 0;
    bool operator==(const TrackIdentity&) const = default;
};

} // namespace tessaly::ui
