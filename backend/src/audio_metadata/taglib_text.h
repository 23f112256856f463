#pragma once

#include <QString>
#include <taglib/tstring.h>

namespace tessaly::backend::audio_metadata {

// TagLib's String(const char*) assumes Latin-1: convert through UTF-8 both ways.
inline QString qstring(const TagLib::String& text) {
    return QString::fromStdString(text.to8Bit(true));
}
inline TagLib::String tstring(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

} // namespace tessaly::backend::audio_metadata
