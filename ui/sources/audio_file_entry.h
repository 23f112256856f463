#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tessaly::ui {

// One pause of one file, in seconds from the file's start, exactly as FFmpeg
// reports it (clamped and merged only by the planner).
struct SilenceInterval {
    double start = 0;
    double end = 0;
    double duration = 0;
    bool operator==(const SilenceInterval&) const = default;
};

// How an MP3 source is encoded; "cbr" marks a constant bitrate.
struct Mp3EncodingInfo {
    QString mode;
    int bitrateKbps = 0;
    bool operator==(const Mp3EncodingInfo&) const = default;
};

// A chapter mark of a source file, in seconds from the file's start, with
// its name (empty when the mark has none).
struct SourceChapter {
    double start = 0;
    double end = 0;
    QString title;
    bool operator==(const SourceChapter&) const = default;
};

// One imported file of the ordered source list. Entries are values: an update
// replaces the entry with a changed copy.
struct AudioFileEntry {
    QString id;   // "audio-import-1", ...
    QString path; // trimmed
    std::optional<double> duration;
    std::optional<QString> codecName;
    std::optional<int> sampleRateHz;
    std::optional<QString> channelLayoutLabel;
    std::optional<int> bitDepth;
    std::optional<double> meanVolume;
    std::optional<double> maxVolume;
    QList<SilenceInterval> silenceIntervals;
    std::optional<double> leadingSilenceDurationSeconds;
    std::optional<double> trailingSilenceDurationSeconds;
    std::optional<Mp3EncodingInfo> mp3Encoding;
    QList<SourceChapter> chapters;      // in file order, as the container lists them
    QSet<QString> analysisFailureKinds; // "duration", "silence"

    bool operator==(const AudioFileEntry&) const = default;
};

// The last path component (after the last slash or backslash).
inline QString fileNameOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

} // namespace tessaly::ui
