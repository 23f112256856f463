// Lossless exports give back the book's samples exactly: the tracks decoded
// and joined in order equal the sources decoded and joined, byte for byte.
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/export/export_job.h"
#include "ui/export/formats/export_formats.h"
#include "ui/sources/stream_info.h"

#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// format and preset are passed to the export. codecArgs and sampleRate shape the generated
// sources, and files is 1 or 2.
struct LosslessCase {
    const char* name;
    const char* format;
    const char* preset;
    QStringList codecArgs; // of the generated sources
    int sampleRate;
    int files; // one file, or a book of two with a track that spans them
    friend void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }
};

class LosslessJoin : public ::testing::TestWithParam<LosslessCase> {};

// Noise, so that a lost, repeated or shifted sample shows anywhere.
QString noiseSource(const test::ExportEnvironment& env, const QString& name, double seconds,
                    const LosslessCase& c, int seed) {
    // The source uses the export format's extension, so the export reads and writes the same
    // container.
    const QString path = env.path(name + u'.' + fileExtensionOf(QString::fromLatin1(c.format)));
    // anoisesrc is FFmpeg's noise generator, here with the given duration, sample rate, amplitude
    // 0.5 and seed. The caller gives each file its own seed, so two parts never hold the same
    // samples.
    const QString source = QStringLiteral("anoisesrc=d=%1:r=%2:a=0.5:seed=%3")
                               .arg(seconds)
                               .arg(c.sampleRate)
                               .arg(seed);
    EXPECT_EQ(test::runFfmpeg(QStringList{"-y", "-f", "lavfi", "-i", source} + c.codecArgs +
                              QStringList{path}),
              0);
    return path;
}

// The decoded samples of the files one after another, as 32-bit PCM (which
// holds 16- and 24-bit samples unchanged).
QByteArray decodedSamples(const test::ExportEnvironment& env, const QStringList& paths) {
    // Every file is decoded into the same decoded.raw, overwritten each time, and its bytes are
    // appended in the order the paths are given.
    QByteArray all;
    for (const QString& path : paths) {
        const QString raw = env.path(QStringLiteral("decoded.raw"));
        EXPECT_EQ(test::runFfmpeg(
                      {"-y", "-v", "error", "-i", path, "-c:a", "pcm_s32le", "-f", "s32le", raw}),
                  0);
        QFile file(raw);
        file.open(QIODevice::ReadOnly);
        all += file.readAll();
    }
    return all;
}

TEST_P(LosslessJoin, TracksJoinedInOrderEqualTheSourcesByteForByte) {
    const LosslessCase& c = GetParam();
    test::ExportEnvironment env;
    // Lengths and cuts that fall between samples, as pauses do.
    QList<AudioFileEntry> files;
    // Fractional lengths, so neither file ends on a whole second.
    const double lengths[] = {13.3371, 7.0913};
    for (int i = 0; i < c.files; ++i) {
        AudioFileEntry entry;
        entry.id = QStringLiteral("audio-import-%1").arg(i + 1);
        entry.path = noiseSource(env, QStringLiteral("part%1").arg(i + 1), lengths[i], c, i + 7);
        // As the analysis measures it: to the hundredth, below the real end.
        entry.duration = test::runTask(probeDuration(*env.runner, entry.path, {}));
        files << entry;
    }
    const QString a = files[0].path;
    const double aEnd = *files[0].duration;
    // Cuts at 3.61737 s and 9.23456 s fall between samples, so the export has to place each sample
    // in exactly one track.
    QList<PlannedTrack> tracks{{1, "01 Book", {{a, 0, 3.61737}}},
                               {2, "02 Book", {{a, 3.61737, 9.23456}}}};
    if (c.files == 1) {
        tracks << PlannedTrack{3, "03 Book", {{a, 9.23456, aEnd}}};
    } else {
        const QString b = files[1].path;
        // In the two-file book, track 3 runs from 9.23456 s to the end of part 1 and on into part
        // 2 until 2.50113 s. Track 4 takes the rest of part 2.
        tracks << PlannedTrack{3, "03 Book", {{a, 9.23456, aEnd}, {b, 0, 2.50113}}}
               << PlannedTrack{4, "04 Book", {{b, 2.50113, *files[1].duration}}};
    }

    const QString folder = env.path(QStringLiteral("out"));
    ExportServices services{&env.bridge, env.runner.get(),
                            [&env](QString path, ExecutionOptions options) {
                                return probeStream(*env.runner, path, options);
                            }};
    const ExportJobInput job{tracks, files, folder, "Book", c.format, c.preset};
    // The job is given the output folder itself, with no progress handler, so tracks land directly
    // in out.
    test::runTask(env.runners->exportTracks.run(
        [&](JobContext context) { return runExportJob(job, context, services, {}); }));

    QStringList sources;
    for (const auto& file : files)
        sources << file.path;
    QStringList written;
    for (const auto& track : tracks)
        written << folder + u'/' + track.title + u'.' + fileExtensionOf(c.format);
    const QByteArray expected = decodedSamples(env, sources);
    const QByteArray actual = decodedSamples(env, written);
    // More than 1,000,000 bytes, so an export that wrote nothing, or a decode that failed on both
    // sides, cannot pass as equal.
    ASSERT_GT(expected.size(), 1000000);
    // Dividing by 4 compares counts of 32-bit samples rather than bytes.
    EXPECT_EQ(actual.size() / 4, expected.size() / 4) << "samples in all";
    qsizetype firstDifference = 0;
    // Scans to the first differing byte. Its index divided by 4 gives the sample named in the
    // failure message.
    while (firstDifference < std::min(actual.size(), expected.size()) &&
           actual[firstDifference] == expected[firstDifference])
        ++firstDifference;
    EXPECT_TRUE(actual == expected) << "first difference at sample " << firstDifference / 4;

    // The source's sample format is kept: a 24-bit source gives 24-bit tracks.
    const StreamInfo source = test::runTask(probeStream(*env.runner, sources[0], {}));
    const StreamInfo track = test::runTask(probeStream(*env.runner, written[0], {}));
    EXPECT_EQ(track.codecName, source.codecName);
    EXPECT_EQ(track.bitDepth, source.bitDepth);
}

// Source codec arguments for 16- and 24-bit little-endian PCM.
const QStringList kS16{"-c:a", "pcm_s16le"};
const QStringList kS24{"-c:a", "pcm_s24le"};

// WAV and AIFF are exported with keep_source, FLAC with lossless. The flac24 source is made 24-bit
// by storing 32-bit samples with 24 significant bits. AIFF uses the big-endian PCM codecs.
INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessJoin,
    ::testing::Values(
        LosslessCase{"wav16_one_file", "wav", "keep_source", kS16, 44100, 1},
        LosslessCase{"wav16_two_files", "wav", "keep_source", kS16, 44100, 2},
        LosslessCase{"wav24_two_files", "wav", "keep_source", kS24, 48000, 2},
        LosslessCase{"aiff16_one_file", "aiff", "keep_source", {"-c:a", "pcm_s16be"}, 44100, 1},
        LosslessCase{"aiff24_two_files", "aiff", "keep_source", {"-c:a", "pcm_s24be"}, 22050, 2},
        LosslessCase{"flac16_one_file", "flac", "lossless", {}, 44100, 1},
        LosslessCase{"flac16_two_files", "flac", "lossless", {}, 44100, 2},
        LosslessCase{"flac24_two_files",
                     "flac",
                     "lossless",
                     {"-sample_fmt", "s32", "-bits_per_raw_sample", "24"},
                     48000,
                     2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(SameAsSource, StreamProbesRunInsideTheExportJob) {
    test::ExportEnvironment env;
    // Only the format, preset, codec arguments and sample rate of this case are used. They make
    // 16-bit 44.1 kHz WAV sources.
    const LosslessCase c{"wav", "wav", "keep_source", kS16, 44100, 1};
    AudioFileEntry entry;
    entry.id = QStringLiteral("audio-import-1");
    entry.path = noiseSource(env, QStringLiteral("probed"), 4.0, c, 3);
    entry.duration = 4.0;
    // Two tracks: a single stretch (the copy's probe) and, from a second
    // file, a spanning one (the encoder's probes).
    AudioFileEntry second = entry;
    second.id = QStringLiteral("audio-import-2");
    second.path = noiseSource(env, QStringLiteral("probed2"), 4.0, c, 4);
    // Track 1 is a single stretch of one file, which takes one probe for the copy. Track 2 spans
    // two files, which takes one probe per file for the encode.
    const QList<PlannedTrack> tracks{
        {1, "01 Book", {{entry.path, 0, 2.0}}},
        {2, "02 Book", {{entry.path, 2.0, 4.0}, {second.path, 0, 4.0}}}};
    ExportServices services{&env.bridge, env.runner.get(),
                            [&env](QString path, ExecutionOptions options) {
                                return probeStream(*env.runner, path, options);
                            }};
    const ExportJobInput job{tracks, {entry, second}, env.path("out"),
                             "Book", "wav",           "keep_source"};
    test::LogRecorder log;
    test::runTask(env.runners->exportTracks.run(
        [&](JobContext context) { return runExportJob(job, context, services, {}); }));

    // A probe names no output file; its lines carry the export job's tag.
    int probeLines = 0;
    // "At least one output file must be specified" is FFmpeg's message when it is run with only an
    // input, so each such line marks one probe run. The test expects 1 + 2 = 3 of them, and every
    // one prefixed with the export job's tag.
    for (const auto& [level, line] : log.lines) {
        if (line.contains(QStringLiteral("At least one output file must be specified"))) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("[job:blocking] [export.tracks]")))
                << line.toStdString();
            ++probeLines;
        }
    }
    EXPECT_EQ(probeLines, 3);
}

} // namespace
