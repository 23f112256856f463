#pragma once

#include "ui/engine/job_types.h"
#include "ui/export/export_job.h"
#include "ui/metadata/metadata_read_cache.h"
#include "ui/sources/audio_file_entry.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>

namespace tessaly::ui {

// Everything needed to write one track file.
struct TrackJob {
    QList<SourceSegment> segments;
    QString outputPath;
    QString formatId;
    QString presetId;
    int trackNumber = 0;
    QStringList metadataArgs;
    QJsonObject plan;
    QHash<QString, Mp3EncodingInfo> mp3Encoding;
};

// Cuts, joins and encodes (or, under "Same as source", copies) the track with
// one FFmpeg run, then writes its metadata plan. The file gets its final name
// only once whole; returns whether the track was encoded rather than copied.
// `context` may carry a signal of its own for this track.
QCoro::Task<bool> exportOneTrack(TrackJob job, ExportServices services, JobContext context);

// Reads the metadata of a file through the bridge's "read_audio_metadata".
QCoro::Task<AudioMetadataDescriptor> readMetadataByBridge(const CommandBridge* bridge,
                                                          QString path);

// Reads the metadata of a track's source with `read`; a source that cannot
// be read warns (once per track) and gives an empty descriptor.
QCoro::Task<AudioMetadataDescriptor> readSourceMetadata(MetadataReadCache::Reader read,
                                                        QString path);

// Writes the metadata plan into the written file at `path` (still under its
// working name); a failure names the file by `finalPath`.
QCoro::Task<void> writeTrackMetadata(const CommandBridge* bridge, QString path, QString formatId,
                                     QJsonObject plan, QString finalPath);

} // namespace tessaly::ui
