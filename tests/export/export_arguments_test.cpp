/*
 * These tests check the exact FFmpeg argument lists that the export builds. They cover a single
 * stretch decoded from the start versus after a coarse seek, and a track that spans two inputs
 * joined by concat. They also cover MP3-only ID3 options, segment clamping, and the preview
 * helpers: fade-outs, first and last seconds, and the cut preview around a track boundary. The
 * expected lists are written out in full, so any change in option order fails.
 */
#include "ui/engine/ffmpeg_runner.h"
#include "ui/export/export_arguments.h"
#include "ui/export/formats/encoder_arguments.h"
#include "ui/export/preview_render.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace tessaly::ui;

namespace {

TEST(ExportArguments, SingleSegmentWavTrackSeeksCoarselyThenCutsExactly) {
    const TrackIdentity identity{QStringLiteral("03 My Book"), QStringLiteral("My Book"), 3, 12};
    const SourceSegment segment{QStringLiteral("/in/book.mp3"), 1200.5, 1811.25};
    // The wav format with the pcm_16 preset becomes -f wav -c:a pcm_s16le in the tail.
    const QStringList encoder =
        encoderArguments(QStringLiteral("wav"), QStringLiteral("pcm_16"), {segment.inputPath}, {});
    const QStringList metadata = metadataArguments(QStringLiteral("wav"), identity);
    const QString output = QStringLiteral("/out/My Book/03 My Book.wav");
    const QStringList tail = {"-map",
                              "0",
                              "-vn",
                              "-sn",
                              "-dn",
                              "-map_metadata",
                              "-1",
                              "-map_chapters",
                              "-1",
                              "-af",
                              "CUT",
                              "-f",
                              "wav",
                              "-c:a",
                              "pcm_s16le",
                              "-metadata",
                              "track=3/12",
                              "-metadata",
                              "title=03 My Book",
                              "-metadata",
                              "album=My Book",
                              "/out/My Book/03 My Book.wav"};
    // When decoding from the start, only -nostdin and -y come before the input. atrim uses the
    // absolute times 1200.5 and 1811.25, printed to three decimals.
    QStringList reference = QStringList{"-nostdin", "-y", "-i", "/in/book.mp3"} + tail;
    reference.replace(reference.indexOf("CUT"),
                      "atrim=start=1200.500:end=1811.250,asetpts=PTS-STARTPTS");
    // The builders' lists begin with -y, as the next test shows, so the leading -nostdin comes
    // from withNoStdin.
    EXPECT_EQ(
        FfmpegRunner::withNoStdin(decodeFromStartArguments(segment, encoder, metadata, output)),
        reference);

    // The coarse seek lands on whole seconds, at least five before the stretch.
    QStringList fast =
        QStringList{"-nostdin", "-y", "-ss", "1195.000", "-i", "/in/book.mp3"} + tail;
    // The seek is 1200.5 − 5 = 1195.5, rounded down to 1195. atrim times are then relative to that
    // seek: 1200.5 − 1195 = 5.5 and 1811.25 − 1195 = 616.25.
    fast.replace(fast.indexOf("CUT"), "atrim=start=5.500:end=616.250,asetpts=PTS-STARTPTS");
    EXPECT_EQ(FfmpegRunner::withNoStdin(singleSegmentArguments(segment, encoder, metadata, output)),
              fast);
}

TEST(ExportArguments, StretchNearTheStartNeedsNoCoarseSeek) {
    // A start of 5.9994 s would put a coarse seek at 0 s, so none is emitted. The times round to
    // 5.999 and 10.000.
    const QStringList args = singleSegmentArguments({QStringLiteral("/in/a.wav"), 5.9994, 9.9996},
                                                    {}, {}, QStringLiteral("/o.wav"));
    EXPECT_EQ(args.mid(0, 3), QStringList({"-y", "-i", "/in/a.wav"}));
    EXPECT_EQ(args.mid(args.indexOf(QStringLiteral("-af")), 2),
              QStringList({"-af", "atrim=start=5.999:end=10.000,asetpts=PTS-STARTPTS"}));
}

TEST(ExportArguments, SpanningTrackCutsEachInputLikeASingleStretch) {
    const QList<SourceSegment> segments{{QStringLiteral("/in/a.opus"), 100, 160.0004},
                                        {QStringLiteral("/in/b.mp3"), 0, 42.5}};
    const QStringList args = multiSegmentArguments(
        segments, {QStringLiteral("-c:a"), QStringLiteral("flac")},
        {QStringLiteral("-metadata"), QStringLiteral("track=1/2")}, QStringLiteral("/out/01.flac"));
    // Only the first input is seeked, to floor(100 − 5) = 95, so its atrim runs from 5 to 160.0004
    // − 95, which rounds to 65.000. The .opus input gets -f ogg before its -i. The second input
    // starts at 0 and needs no seek. Each trimmed stream is labelled s0 or s1 and concatenated
    // into outa.
    const QStringList expected = {"-y",
                                  "-ss",
                                  "95.000",
                                  "-f",
                                  "ogg",
                                  "-i",
                                  "/in/a.opus",
                                  "-i",
                                  "/in/b.mp3",
                                  "-filter_complex",
                                  "[0:a]atrim=start=5.000:end=65.000,asetpts=PTS-STARTPTS[s0];"
                                  "[1:a]atrim=start=0.000:end=42.500,asetpts=PTS-STARTPTS[s1];"
                                  "[s0][s1]concat=n=2:v=0:a=1[outa]",
                                  "-map",
                                  "[outa]",
                                  "-vn",
                                  "-sn",
                                  "-dn",
                                  "-map_metadata",
                                  "-1",
                                  "-map_chapters",
                                  "-1",
                                  "-c:a",
                                  "flac",
                                  "-metadata",
                                  "track=1/2",
                                  "/out/01.flac"};
    EXPECT_EQ(args, expected);
}

TEST(ExportArguments, OnlyMp3GetsId3OptionsAndEmptyTitlesAreLeftOut) {
    // A title of only spaces counts as empty and the album is absent, so only the track number
    // remains. For MP3, ID3v2.3 and an ID3v1 tag are requested first.
    const TrackIdentity untitled{QStringLiteral("  "), std::nullopt, 1, 1};
    EXPECT_EQ(metadataArguments(QStringLiteral("mp3"), untitled),
              QStringList({"-id3v2_version", "3", "-write_id3v1", "1", "-metadata", "track=1/1"}));
    EXPECT_EQ(metadataArguments(QStringLiteral("flac"), untitled),
              QStringList({"-metadata", "track=1/1"}));
}

TEST(ExportArguments, SegmentsAreClampedAndEmptyOnesDropped) {
    // Segment a's negative start is clamped to 0. b ends before it starts and c has zero length,
    // so both are dropped.
    const QList<SourceSegment> segments{
        {QStringLiteral("a"), -1, 2}, {QStringLiteral("b"), 5, 3}, {QStringLiteral("c"), 4, 4}};
    EXPECT_EQ(normalizeSegments(segments), (QList<SourceSegment>{{QStringLiteral("a"), 0, 2}}));
}

TEST(PreviewArguments, FadeOutAndFirstSeconds) {
    // The fade lasts 1 s and starts 1 s before the end. A shorter clip fades over its whole length
    // from 0, but never for less than 0.5 s, as the 0.2 s case shows.
    EXPECT_EQ(fadeOutFilter(10), QStringLiteral("afade=t=out:st=9.000:d=1.000"));
    EXPECT_EQ(fadeOutFilter(0.7), QStringLiteral("afade=t=out:st=0.000:d=0.700"));
    EXPECT_EQ(fadeOutFilter(0.2), QStringLiteral("afade=t=out:st=0.000:d=0.500"));
    EXPECT_EQ(fadeOutFilter(4), QStringLiteral("afade=t=out:st=3.000:d=1.000"));

    const QList<SourceSegment> track{
        {QStringLiteral("a"), 50, 56}, {QStringLiteral("b"), 0, 0}, {QStringLiteral("c"), 0, 30}};
    // The zero-length b is skipped. Ten seconds take all 6 s of a plus 4 s of c, three seconds
    // take 50–53 of a, and zero seconds give nothing.
    EXPECT_EQ(firstSecondsOfTrack(track, 10),
              (QList<SourceSegment>{{QStringLiteral("a"), 50, 56}, {QStringLiteral("c"), 0, 4}}));
    EXPECT_EQ(firstSecondsOfTrack(track, 3), (QList<SourceSegment>{{QStringLiteral("a"), 50, 53}}));
    EXPECT_TRUE(firstSecondsOfTrack(track, 0).isEmpty());
    // The last 32 s are all 30 s of c plus the final 2 s of a, from 54 to 56.
    EXPECT_EQ(lastSecondsOfTrack(track, 32),
              (QList<SourceSegment>{{QStringLiteral("a"), 54, 56}, {QStringLiteral("c"), 0, 30}}));
}

TEST(PreviewArguments, CutPreviewPlaysFourSecondsEachSideOfTheCut) {
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    struct Case {
        const char* name;
        PlannedTrack previous;
        PlannedTrack track;
        QList<SourceSegment> expected;
    };
    // Each side of the cut gets four seconds. In one file this gives a single stretch,
    // 607.8–615.8. After a boundary, b's first 0.2 s belong to the previous track, so 3.8 s come
    // from a's end (996.2–1000) and b runs 0–4.2. A 2.5 s previous track gives 0–6.5, its whole
    // length plus 4 s.
    const Case cases[] = {
        // Within one file the two sides are one stretch.
        {"one file",
         {1, "01", {{a, 0, 611.8}}},
         {2, "02", {{a, 611.8, 1300}}},
         {{a, 607.8, 615.8}}},
        // A cut just after a file boundary: the end of a, the start of b, then
        // the start of the next track.
        {"after a file boundary",
         {1, "01", {{a, 0, 1000}, {b, 0, 0.2}}},
         {2, "02", {{b, 0.2, 500}}},
         {{a, 996.2, 1000}, {b, 0, 4.2}}},
        // A cut at a file boundary (each file starts a track).
        {"at a file boundary",
         {1, "01", {{a, 0, 1000}}},
         {2, "02", {{b, 0, 500}}},
         {{a, 996, 1000}, {b, 0, 4}}},
        // A short previous track is heard whole.
        {"short previous track",
         {1, "01", {{a, 0, 2.5}}},
         {2, "02", {{a, 2.5, 700}}},
         {{a, 0, 6.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SourceSegment> pieces = cutPreviewSegments(c.previous, c.track);
        ASSERT_EQ(pieces.size(), c.expected.size());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].inputPath, c.expected[i].inputPath);
            // A tolerance is used because the bounds come from double arithmetic, such as 611.8 −
            // 4.
            EXPECT_NEAR(pieces[i].start, c.expected[i].start, 1e-9);
            EXPECT_NEAR(pieces[i].end, c.expected[i].end, 1e-9);
        }
    }
}

} // namespace
