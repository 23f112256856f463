#pragma once

#include "ui/metadata/metadata_records.h"

#include <QCoroTask>

// The UI layer's typed calls of the backend's metadata commands through
// CommandBridge::current(); failures throw tessaly::Failure with the
// command's error text.
namespace tessaly::ui {

QCoro::Task<AudioMetadataDescriptor> readAudioMetadata(QString path);
QCoro::Task<void> writeAudioMetadata(QString destinationPath, QString destinationFormat,
                                     AudioMetadataPlan plan);

} // namespace tessaly::ui
