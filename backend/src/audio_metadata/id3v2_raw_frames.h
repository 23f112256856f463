#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace TagLib::ID3v2 {
class FrameFactory;
class UnknownFrame;
} // namespace TagLib::ID3v2

// The text frames of an ID3v2 tag decoded by Tessaly itself: TagLib drops
// empty pieces of a list, misreads a TXXX with an empty description and cuts
// comments and lyrics at their first U+0000.
namespace tessaly::backend::audio_metadata {

// A frame factory that leaves text frames (T***), WXXX, COMM and USLT
// unparsed, so that they arrive as UnknownFrame with their raw fields.
const TagLib::ID3v2::FrameFactory* raw_text_frame_factory();

// One of those frames, decoded.
struct RawTextFrame {
    QByteArray id;                      // a 2.4 id: older ids are converted
    std::optional<QByteArray> language; // COMM and USLT: the three stored bytes
    std::optional<QString> description; // TXXX, WXXX, COMM and USLT
    QList<QString> pieces;              // the values; WXXX: its URL
};

// The frame's values split at each terminator. A terminator that ends the
// frame only ends the last value (ID3v2 allows it and mutagen writes one
// after every value), so it gives no empty value of its own; every other
// piece counts, empty ones included. Nothing when the frame has no fields.
std::optional<RawTextFrame> decode_raw_text_frame(const TagLib::ID3v2::UnknownFrame& frame);

} // namespace tessaly::backend::audio_metadata
