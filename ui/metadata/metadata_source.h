#pragma once

#include "core/failure.h"
#include "ui/i18n/message_catalogue.h"

#include <QString>
#include <algorithm>
#include <optional>
#include <type_traits>

namespace tessaly::ui {

namespace detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace detail

// The first source file that contributes audio to a track: segments are
// clamped (start to at least 0, end to at least the start) and empty ones
// skipped; a missing end means "to the end of the file" and counts. Works on
// any segment type with inputPath, start and end (a number or an optional
// number), so that this library needs no planning types. Throws
// "At least one valid source segment is required." when none remains.
template <class Segments> QString metadataSourcePath(const Segments& segments) {
    for (const auto& segment : segments) {
        const double start = std::max(0.0, double(segment.start));
        using End = std::decay_t<decltype(segment.end)>;
        if constexpr (detail::IsOptional<End>::value) {
            if (!segment.end)
                return segment.inputPath;
            if (std::max(start, double(*segment.end)) > start)
                return segment.inputPath;
        } else {
            if (std::max(start, double(segment.end)) > start)
                return segment.inputPath;
        }
    }
    throw Failure(translate(QStringLiteral("ffmpeg.atLeastOneValidSourceSegment")));
}

} // namespace tessaly::ui
