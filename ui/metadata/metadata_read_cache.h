#pragma once

#include "ui/metadata/metadata_records.h"

#include <QCoroTask>
#include <QHash>
#include <functional>
#include <memory>

namespace tessaly::ui {

// A memo in front of read_audio_metadata for one export run: the first
// request for a path reads the file, every later request for the same path
// gets the same outcome (descriptor or failure) without reading again, also
// while the first read is still running.
class MetadataReadCache {
public:
    using Reader = std::function<QCoro::Task<AudioMetadataDescriptor>(QString)>;

    // Reads through CommandBridge::current().
    MetadataReadCache();
    explicit MetadataReadCache(Reader reader);

    // Throws tessaly::Failure with the read's error text.
    QCoro::Task<AudioMetadataDescriptor> read(QString path);

private:
    struct Outcome;
    Reader m_reader;
    QHash<QString, std::shared_ptr<Outcome>> m_outcomes;
};

} // namespace tessaly::ui
