#pragma once

#include "ui/export/export_job.h"

namespace tessaly::ui {

// One chapter of the book file, in milliseconds from its start.
struct BookChapter {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString title;
    bool operator==(const BookChapter&) const = default;
};

// One chapter per planned track, end to end, each as long as its segments.
QList<BookChapter> bookChapters(const QList<PlannedTrack>& tracks);

// The chapters as an FFmpeg metadata file (";FFMETADATA1").
QByteArray chapterMetadataFile(const QList<BookChapter>& chapters);

// Every track's segments in plan order, with stretches that continue one
// another in the same file joined, so a book read straight through opens
// each file once.
QList<SourceSegment> bookSegments(const QList<PlannedTrack>& tracks);

// The index of the chapter that holds `seconds` of encoded audio.
int chapterAt(const QList<BookChapter>& chapters, double seconds);

// "<title folder>/<sanitised project title>.m4b".
QString bookFilePath(const QString& titleFolder, const QString& projectTitle);

// Writes the whole timeline into one M4B file in the title folder with one
// FFmpeg run: AAC, a chapter per planned track, then the title, the album and
// the first source's tags and cover. Progress follows the chapter being
// encoded. The file gets its name only once whole; cancelling or a failure
// removes it.
QCoro::Task<bool> runBookExportJob(ExportJobInput input, JobContext context,
                                   ExportServices services, ExportProgressHandler onProgress);

} // namespace tessaly::ui
