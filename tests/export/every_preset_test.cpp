/*
 * A real export runs for every visible non-book format and each of its presets. It uses one cached
 * source per format and splits it into two tracks at 2.8 s. For each case the test checks that
 * both track files exist and that their probed lengths add up to the source within encoder
 * padding. It also checks, through the backend's read_audio_metadata command, that the tags hold
 * the track and book titles and, for an MP3 source, the cover.
 */
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "ui/export/export_job.h"
#include "ui/export/formats/export_formats.h"
#include "ui/sources/stream_info.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

using P = test::FixturePiece;

// One source per source format, made once: tags and a cover where the
// format carries them, pauses at known times.
QString source(const QString& extension) {
    // The static folder lives for the whole test binary, so each format's source is built once and
    // reused by later cases.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.") + extension);
    // A later case with the same extension finds the finished file here and skips the build.
    if (QFileInfo::exists(path))
        return path;
    const QString plain = dir.filePath(QStringLiteral("plain.") + extension);
    // The source is 2.5 s of tone, 0.6 s of silence, then 2.5 s of tone. The 2.8 s split falls
    // inside the pause, which runs from 2.5 to 3.1 s.
    test::makeAudioFixture(plain, {{P::Tone, 2.5}, {P::Silence, 0.6}, {P::Tone, 2.5}},
                           {QStringLiteral("-metadata"), QStringLiteral("artist=The Narrator")});
    // Only the MP3 gets a cover; any other format keeps the plain file under the book name.
    if (extension != QStringLiteral("mp3")) {
        QFile::rename(plain, path);
        return path;
    }
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    test::runFfmpeg({"-f", "lavfi", "-i", "color=c=orange:s=64x64", "-frames:v", "1", cover});
    // Both streams are copied unchanged, and the single PNG frame is attached as a picture inside
    // an ID3v2.3 tag.
    test::runFfmpeg({"-i", plain, "-i", cover, "-map", "0:a", "-map", "1:v", "-c", "copy",
                     "-id3v2_version", "3", "-disposition:v", "attached_pic", path});
    return path;
}

struct PresetCase {
    QString format;
    QString preset;
    friend void PrintTo(const PresetCase& c, std::ostream* os) {
        *os << c.format.toStdString() << "_" << c.preset.toStdString();
    }
};

// Every visible format with every preset it offers, "Same as source" from a
// source of that format and everything else from a tagged MP3 with a cover.
std::vector<PresetCase> everyPreset() {
    std::vector<PresetCase> cases;
    for (const QString& format : visibleExportFormatIds())
        if (!isBookFormat(format)) // one file for the whole book: see book_export_test
            for (const QString& preset : exportFormat(format).presets)
                cases.push_back({format, preset});
    return cases;
}

class EveryPreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(EveryPreset, WritesTracksThatAddUpAndCarryTheirTags) {
    const auto& c = GetParam();
    test::ExportEnvironment env;
    // The "Same as source" preset needs a source in the target format; every other preset encodes
    // from the MP3.
    const bool keep = c.preset == keepSourcePresetId;
    const QString input = source(keep ? c.format : QStringLiteral("mp3"));
    const double length = test::runTask(probeDuration(*env.runner, input, ExecutionOptions{}));

    const QString folder = env.path(QStringLiteral("out"));
    AudioFileEntry entry;
    entry.id = QStringLiteral("audio-import-1");
    entry.path = input;
    entry.duration = length;
    const QList<PlannedTrack> tracks{{1, QStringLiteral("01 Book"), {{input, 0, 2.8}}},
                                     {2, QStringLiteral("02 Book"), {{input, 2.8, length}}}};
    // The third service probes stream information with the environment's runner.
    ExportServices services{&env.bridge, env.runner.get(),
                            [&env](QString path, ExecutionOptions options) {
                                return probeStream(*env.runner, path, options);
                            }};
    const ExportJobInput job{tracks, {entry}, folder, QStringLiteral("Book"), c.format, c.preset};
    test::runTask(env.runners->exportTracks.run(
        [&](JobContext context) { return runExportJob(job, context, services, {}); }));

    double total = 0;
    const QString extension = fileExtensionOf(c.format);
    for (const auto& track : tracks) {
        // Each track is written directly in the output folder, named by its title plus the
        // format's extension.
        const QString file = folder + u'/' + track.title + u'.' + extension;
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        total += test::runTask(probeDuration(*env.runner, file, ExecutionOptions{}));
        const QJsonObject tags =
            test::runTask(env.bridge.invoke(QStringLiteral("read_audio_metadata"),
                                            QJsonObject{{QStringLiteral("path"), file}}))
                .toObject();
        QStringList values;
        for (const auto& item : tags.value(QStringLiteral("entries")).toArray())
            values.append(item.toObject().value(QStringLiteral("value")).toString());
        EXPECT_TRUE(values.contains(track.title)) << values.join(" | ").toStdString();
        EXPECT_TRUE(values.contains(QStringLiteral("Book")));
        // Only the MP3 source carries a cover, so exactly one picture per track is expected only
        // in that case.
        if (input.endsWith(QStringLiteral(".mp3"))) {
            EXPECT_EQ(tags.value(QStringLiteral("pictures")).toArray().size(), 1)
                << "the cover of the source travels with every track";
        }
    }
    // Encoders pad to their frames (MP3 26 ms, Opus 20 ms) at each end.
    EXPECT_NEAR(total, length, 0.12) << "the tracks add up to the source";
}

// The name generator joins format and preset with an underscore, so a failing case names its
// preset.
INSTANTIATE_TEST_SUITE_P(Formats, EveryPreset, ::testing::ValuesIn(everyPreset()),
                         [](const auto& info) {
                             return (info.param.format + u'_' + info.param.preset).toStdString();
                         });

} // namespace
