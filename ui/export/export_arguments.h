#pragma once

#include "ui/metadata/track_identity.h"
#include "ui/planning/track_planner.h"
#include "ui/sources/audio_file_entry.h"

#include <QStringList>
#include <optional>

namespace tessaly::ui {

// Seconds with exactly three decimals, as FFmpeg arguments carry times.
QString secondsArgument(double seconds);

// Segments that run to their file's measured duration are opened to the
// file's real end (an infinite `end`): FFmpeg reports durations to the
// hundredth of a second only, and the samples after that must not be lost.
QList<SourceSegment> openFileEnds(QList<SourceSegment> segments,
                                  const QList<AudioFileEntry>& files);

// Segments clamped to start >= 0 and end >= start, empty ones dropped.
QList<SourceSegment> normalizeSegments(const QList<SourceSegment>& segments);

// "-id3v2_version 3 -write_id3v1 1" for MP3, then track, title and album.
QStringList metadataArguments(const QString& formatId, const TrackIdentity& identity);

// How far before a stretch FFmpeg seeks in the input at least, so the
// decoder has settled (MP3 bit reservoir, Opus pre-roll) before the exact cut.
inline constexpr int kCoarseSeekMarginMs = 5000;

// One stretch of one file. FFmpeg first seeks coarsely in the input to whole
// seconds a few seconds before the stretch, then cuts exactly after the input
// (an atrim of the stretch's start and end): the same samples as cutting from
// the file's start, at a cost that does not grow with the stretch's position
// in the file. Tracks that meet at a time meet at one sample.
QStringList singleSegmentArguments(const SourceSegment& segment, const QStringList& encoderArgs,
                                   const QStringList& metadataArgs, const QString& outputPath);

// Several stretches joined by the concat filter; each input gets the same
// coarse seek and exact cut as a single stretch.
QStringList multiSegmentArguments(const QList<SourceSegment>& segments,
                                  const QStringList& encoderArgs, const QStringList& metadataArgs,
                                  const QString& outputPath);

// The whole book in one MP4 file: every stretch cut as above and joined in
// one run (so the cost grows with the book's length only), with the chapters
// of the FFmpeg metadata file `chaptersPath`.
QStringList bookArguments(const QList<SourceSegment>& segments, const QString& chaptersPath,
                          const QStringList& encoderArgs, const QString& outputPath);

// The same stretch cut after the input only: FFmpeg decodes from the start
// of the file. Kept as the reference the fast form is checked against.
QStringList decodeFromStartArguments(const SourceSegment& segment, const QStringList& encoderArgs,
                                     const QStringList& metadataArgs, const QString& outputPath);

// "Same as source" of a PCM source (WAV, AIFF): the stretch cut at the exact
// sample and written with `pcmCodec`, the source's own sample format, so the
// samples stay as they are (a packet copy would cut whole packets).
QStringList exactPcmCopyArguments(const SourceSegment& segment, const QString& formatId,
                                  const QString& pcmCodec, const QStringList& metadataArgs,
                                  const QString& outputPath);

// The "Same as source" copy of a compressed source (MP3, Opus): the stretch's first audio stream
// copied without re-encoding into the muxer of the export format, so the result is the same kind of
// file an encode would give (MP3 cuts land on frame boundaries).
QStringList streamCopyArguments(const SourceSegment& segment, const QString& formatId,
                                const QStringList& metadataArgs, const QString& outputPath);

} // namespace tessaly::ui
