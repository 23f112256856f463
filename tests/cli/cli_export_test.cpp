/*
 * Runs the command-line program end to end and checks the written exports against the plan it
 * reports as JSON. A parameterised test exports one generated file in several format and preset
 * pairs. Other tests cover several files planned per file or as one timeline, titles and folders
 * derived from the first file's name, a --plan run that writes nothing, and an interrupt by SIGINT
 * during export. expectTracksMatchPlan is the shared check: names, tags, per-track lengths, the
 * folder's exact contents and the total length against the sources.
 */
#include "tests/cli/cli_process.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::test;

namespace {

using P = FixturePiece;

// A track may differ from its planned length by up to two MP3 frames: one for
// the cut, one because the probed length of an MP3 includes the padding of
// its last frame (the last track is planned to that length).
constexpr double kCut = 2 * kMp3FrameSeconds;
// A stream copy of MP3 cannot cut inside a frame: each end of a track may
// land up to a frame away from its planned cut, the first copied frame
// decodes to nothing without its bit reservoir, and the last track is planned
// to the probed length, which includes the padding of the source's last frame.
constexpr double kCopyCut = 5 * kMp3FrameSeconds;
// Three tracks, each off by up to kCopyCut, give the allowance for their sum.
constexpr double kCopyTotal = 3 * kCopyCut;

// Turns a JSON array into its strings; a value that is not an array gives an empty list.
QStringList stringsOf(const QJsonValue& value) {
    QStringList list;
    for (const auto& item : value.toArray())
        list << item.toString();
    return list;
}

// Checks every written track against the plan and the source: names, tags,
// lengths that match their segments and add up to the sources.
void expectTracksMatchPlan(const QJsonObject& json, const QString& album, const QString& extension,
                           double tolerance, double totalTolerance = kMp3FrameSeconds) {
    // The plan's tracks and the export's files are paired by index, so both lists must have the
    // same length.
    const QJsonArray tracks = json[QStringLiteral("tracks")].toArray();
    const QJsonObject exported = json[QStringLiteral("export")].toObject();
    const QStringList files = stringsOf(exported[QStringLiteral("files")]);
    ASSERT_EQ(files.size(), tracks.size());

    QStringList expectedNames;
    double writtenTotal = 0;
    // Titles come from the plan, so file i must be named after track i with the extension added.
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QJsonObject track = tracks[i].toObject();
        const QString title = track[QStringLiteral("title")].toString();
        expectedNames << title + u'.' + extension;
        EXPECT_EQ(QFileInfo(files[i]).fileName(), title + u'.' + extension);

        // Each segment may end at its file's end, and so overshoot by a frame.
        double planned = 0;
        const QJsonArray segments = track[QStringLiteral("sourceSegments")].toArray();
        for (const auto& segment : segments)
            planned += segment[QStringLiteral("end")].toDouble() -
                       segment[QStringLiteral("start")].toDouble();
        const double written = decodedSeconds(files[i]);
        // The allowance grows with the segment count: a track made of two segments may be off by
        // twice the tolerance.
        EXPECT_NEAR(written, planned, tolerance * double(segments.size()))
            << files[i].toStdString();
        writtenTotal += written;

        const auto tags = readTags(files[i]);
        EXPECT_EQ(tags.value(QStringLiteral("title")), title) << files[i].toStdString();
        EXPECT_EQ(tags.value(QStringLiteral("album")), album) << files[i].toStdString();
        EXPECT_EQ(tags.value(QStringLiteral("track")).section(u'/', 0, 0).toInt(), i + 1)
            << files[i].toStdString();
    }
    // The title folder holds the tracks and their playlist, nothing else (no
    // temporary files).
    const QString playlist = exported[QStringLiteral("playlist")].toString();
    EXPECT_EQ(QFileInfo(playlist).path(), exported[QStringLiteral("folder")].toString());
    expectedNames << QFileInfo(playlist).fileName();
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also fail the check.
    QStringList present = QDir(exported[QStringLiteral("folder")].toString())
                              .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    expectedNames.sort();
    EXPECT_EQ(present, expectedNames);

    double sourceTotal = 0;
    for (const auto& file : json[QStringLiteral("files")].toArray())
        sourceTotal += decodedSeconds(file[QStringLiteral("path")].toString());
    // The written total is compared with the decoded lengths of the sources, not with the plan's
    // numbers.
    EXPECT_NEAR(writtenTotal, sourceTotal, totalTolerance);
}

struct FormatCase {
    const char* name;
    const char* sourceExtension;
    const char* format;
    const char* preset; // empty: the format's default
    const char* writtenPreset;
    // The allowed difference per segment of a track; totalTolerance applies to the sum of all
    // tracks.
    double trackTolerance;
    double totalTolerance;
};

// Lets gtest print the case by its name instead of its raw bytes in failure messages.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class CliExportFormat : public ::testing::TestWithParam<FormatCase> {};

// One file, three tracks, in every visible format.
TEST_P(CliExportFormat, WritesEveryTrackWithTagsAndTheSourceLength) {
    // Only Mp3SameAsSource, a frame copy, gets the wider kCopyCut and kCopyTotal allowances in the
    // table below. Every other case allows kCut.
    const FormatCase c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Book.") + c.sourceExtension);
    // The source is 12+1+12+1+12 = 38 s, with pauses at 12-13 and 25-26 s. With a 10 s target it
    // must give three tracks.
    makeAudioFixture(
        source, {{P::Tone, 12}, {P::Silence, 1}, {P::Tone, 12}, {P::Silence, 1}, {P::Tone, 12}});
    // The source's bytes are kept to show at the end that the export did not change them.
    const QByteArray before = fileBytes(source);

    QStringList args{QStringLiteral("--json"),
                     QStringLiteral("--target"),
                     QStringLiteral("10"),
                     QStringLiteral("--format"),
                     QString::fromUtf8(c.format),
                     QStringLiteral("-o"),
                     dir.filePath(QStringLiteral("out")),
                     source};
    // An empty preset string, whose first character is zero, leaves --preset out. The program's
    // default is then checked through writtenPreset.
    if (*c.preset)
        args << QStringLiteral("--preset") << QString::fromUtf8(c.preset);
    const CliRun run = runCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = jsonOf(run);
    const QJsonObject exported = json[QStringLiteral("export")].toObject();
    // The folder is the -o path plus the title Book, taken from the source's name.
    EXPECT_EQ(exported[QStringLiteral("folder")].toString(),
              dir.filePath(QStringLiteral("out/Book")));
    EXPECT_EQ(exported[QStringLiteral("format")].toString(), QString::fromUtf8(c.format));
    EXPECT_EQ(exported[QStringLiteral("encodingPreset")].toString(),
              QString::fromUtf8(c.writtenPreset));
    ASSERT_EQ(json[QStringLiteral("tracks")].toArray().size(), 3);
    expectTracksMatchPlan(json, QStringLiteral("Book"), QString::fromUtf8(c.format),
                          c.trackTolerance, c.totalTolerance);
    EXPECT_EQ(fileBytes(source), before) << "the source must stay untouched";
}

// Without --preset an MP3 book keeps its format ("Same as source"). A stream
// copy of MP3 lands on frame boundaries (see kCopyCut).
INSTANTIATE_TEST_SUITE_P(
    Formats, CliExportFormat,
    ::testing::Values(
        FormatCase{"Mp3VbrStandard", "mp3", "mp3", "vbr_standard", "vbr_standard", kCut, kCut},
        FormatCase{"Mp3SameAsSource", "mp3", "mp3", "", "keep_source", kCopyCut, kCopyTotal},
        FormatCase{"WavSameAsSource", "wav", "wav", "keep_source", "keep_source", kCut, kCut},
        FormatCase{"Mp3ToFlac", "mp3", "flac", "", "lossless", kCut, kCut},
        FormatCase{"Mp3ToOpus96", "mp3", "opus", "opus_96", "opus_96", kCut, kCut}),
    [](const auto& info) { return std::string(info.param.name); });

// Three files: planned per file, every track stays in its file; planned as
// one timeline, tracks cross file boundaries through the concat graph.
TEST(CliExport, ThreeFilesPerFileAndSpanning) {
    QTemporaryDir dir;
    const QStringList sources{dir.filePath(QStringLiteral("Part A.mp3")),
                              dir.filePath(QStringLiteral("Part B.mp3")),
                              dir.filePath(QStringLiteral("Part C.mp3"))};
    makeAudioFixture(sources[0], {{P::Tone, 8}, {P::Silence, 1}, {P::Tone, 8}});
    makeAudioFixture(sources[1], {{P::Tone, 8}, {P::Silence, 1}, {P::Tone, 8}});
    makeAudioFixture(sources[2], {{P::Tone, 8}});

    struct Mode {
        const char* flag;
        qsizetype tracks;
        bool crossesFiles;
    };
    // --split must give three tracks, none crossing files. --span must give two tracks, at least
    // one of which crosses a file boundary.
    for (const Mode mode : {Mode{"--split", 3, false}, Mode{"--span", 2, true}}) {
        SCOPED_TRACE(mode.flag);
        // Each mode writes to its own folder, out--split or out--span, so the second run does not
        // meet the first run's output.
        const QString out = dir.filePath(QStringLiteral("out") + QString::fromUtf8(mode.flag));
        const CliRun run = runCli(
            QStringList{QStringLiteral("--json"), QString::fromUtf8(mode.flag),
                        QStringLiteral("--target"), QStringLiteral("10"), QStringLiteral("--title"),
                        QStringLiteral("Three"), QStringLiteral("--format"), QStringLiteral("mp3"),
                        QStringLiteral("--preset"), QStringLiteral("vbr_standard"),
                        QStringLiteral("-o"), out} +
            sources);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject json = jsonOf(run);

        // The files in the given order, with their measurements.
        const QJsonArray files = json[QStringLiteral("files")].toArray();
        ASSERT_EQ(files.size(), 3);
        double durations = 0;
        for (qsizetype i = 0; i < 3; ++i) {
            const QJsonObject file = files[i].toObject();
            EXPECT_EQ(file[QStringLiteral("path")].toString(), sources[i]);
            EXPECT_EQ(file[QStringLiteral("codecName")].toString(), QStringLiteral("mp3"));
            EXPECT_EQ(file[QStringLiteral("sampleRateHz")].toInt(), 44100);
            EXPECT_EQ(file[QStringLiteral("channelLayoutLabel")].toString(),
                      QStringLiteral("mono"));
            // For these MP3 sources the bit depth field is null.
            EXPECT_TRUE(file[QStringLiteral("bitDepth")].isNull());
            EXPECT_TRUE(file[QStringLiteral("meanVolume")].isDouble());
            EXPECT_LT(file[QStringLiteral("maxVolume")].toDouble(), 0.0);
            EXPECT_TRUE(file[QStringLiteral("analysisFailureKinds")].toArray().isEmpty());
            // Parts A and B are 8+1+8 = 17 s and part C is 8 s, 42 s in all.
            EXPECT_NEAR(file[QStringLiteral("duration")].toDouble(), i == 2 ? 8.0 : 17.0, 0.1);
            durations += file[QStringLiteral("duration")].toDouble();
        }
        const QJsonArray pauses = files[0][QStringLiteral("silenceIntervals")].toArray();
        ASSERT_EQ(pauses.size(), 1);
        // Only the single pause of the first file is checked, from 8 to 9 s.
        EXPECT_NEAR(pauses[0][QStringLiteral("start")].toDouble(), 8.0, 0.05);
        EXPECT_NEAR(pauses[0][QStringLiteral("end")].toDouble(), 9.0, 0.05);
        EXPECT_NEAR(pauses[0][QStringLiteral("duration")].toDouble(), 1.0, 0.05);
        // The reported total must equal the sum of the listed durations.
        EXPECT_DOUBLE_EQ(json[QStringLiteral("totalDurationSeconds")].toDouble(), durations);

        // Numbered tracks whose segments cover every file without gaps.
        const QJsonArray tracks = json[QStringLiteral("tracks")].toArray();
        ASSERT_EQ(tracks.size(), mode.tracks);
        bool crosses = false;
        QString lastPath;
        double lastEnd = 0;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            EXPECT_EQ(tracks[i][QStringLiteral("trackNumber")].toInt(), i + 1);
            // Titles count up with a two-digit number before the given title: 01 Three, 02 Three.
            EXPECT_EQ(tracks[i][QStringLiteral("title")].toString(),
                      QStringLiteral("%1 Three").arg(i + 1, 2, 10, QLatin1Char('0')));
            QSet<QString> paths;
            for (const auto& value : tracks[i][QStringLiteral("sourceSegments")].toArray()) {
                const QJsonObject segment = value.toObject();
                const QString path = segment[QStringLiteral("inputPath")].toString();
                paths.insert(path);
                // lastPath and lastEnd carry over from the previous track. So a segment that
                // continues the same file must start where the last one ended, even across a track
                // boundary, and a segment in a new file must start at 0.
                if (path == lastPath)
                    EXPECT_DOUBLE_EQ(segment[QStringLiteral("start")].toDouble(), lastEnd);
                else
                    EXPECT_EQ(segment[QStringLiteral("start")].toDouble(), 0.0);
                lastPath = path;
                lastEnd = segment[QStringLiteral("end")].toDouble();
            }
            // A track crosses files when its segments name more than one input path.
            crosses = crosses || paths.size() > 1;
        }
        EXPECT_EQ(crosses, mode.crossesFiles);
        // The default totalTolerance of one frame applies here.
        expectTracksMatchPlan(json, QStringLiteral("Three"), QStringLiteral("mp3"), kCut);
    }
}

// Without --title and --output: the title comes from the first file's name,
// the folder lies beside it, and a second run gets the next free folder name.
TEST(CliExport, DerivesTitleAndFolderLikeAFirstImport) {
    QTemporaryDir dir;
    // The underscores and dots in the name become spaces and the extension is dropped, which gives
    // My Book Part 1.
    const QString source = dir.filePath(QStringLiteral("My_Book.Part.1.mp3"));
    makeAudioFixture(source, {{P::Tone, 12}, {P::Silence, 1}, {P::Tone, 12}});
    // 0.2m is 12 s, the length of each tone, so the 25 s file gets two tracks. With after, the
    // number follows the title.
    const QStringList args{QStringLiteral("--json"), QStringLiteral("--target"),
                           QStringLiteral("0.2m"),   QStringLiteral("--number-position"),
                           QStringLiteral("after"),  source};
    const CliRun first = runCli(args);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const CliRun second = runCli(args);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();

    const QJsonObject json = jsonOf(second);
    EXPECT_EQ(json[QStringLiteral("export")][QStringLiteral("format")].toString(),
              QStringLiteral("mp3"));
    // The second run finds the first folder taken and writes into My Book Part 1 (1). The first
    // run's tracks stay in their own folder.
    EXPECT_EQ(
        stringsOf(json[QStringLiteral("export")][QStringLiteral("files")]),
        (QStringList{dir.filePath(QStringLiteral("My Book Part 1 (1)/My Book Part 1 01.mp3")),
                     dir.filePath(QStringLiteral("My Book Part 1 (1)/My Book Part 1 02.mp3"))}));
    EXPECT_TRUE(
        QFileInfo::exists(dir.filePath(QStringLiteral("My Book Part 1/My Book Part 1 01.mp3"))));
}

// --plan analyses and prints for people, and writes nothing.
TEST(CliExport, PlanPrintsFilesAndTableWithoutWriting) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Book.mp3"));
    makeAudioFixture(source, {{P::Tone, 12}, {P::Silence, 1}, {P::Tone, 12}});
    const QString out = dir.filePath(QStringLiteral("out"));
    // The -o folder is passed, but a --plan run must not create it.
    const CliRun run = runCli({QStringLiteral("--plan"), QStringLiteral("--target"),
                               QStringLiteral("10"), QStringLiteral("-o"), out, source});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 5) << run.out.toStdString();
    // The first line gives the file with its 0:25 length, one pause and its mean volume. It is
    // followed by the table header, the track rows and a line starting with 2 tracks.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Book.mp3: 0:25.")) &&
                lines[0].contains(QStringLiteral(", 1 pause, mean volume -")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("#  Title"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1  01 Book  0:00.0  0:12.")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Book.mp3 0:12."))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("2 tracks"))) << lines[4].toStdString();
    // Progress is written to stderr, apart from the report on stdout.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Analysing: 1/1"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    const QJsonObject json =
        jsonOf(runCli({QStringLiteral("--plan"), QStringLiteral("--json"),
                       QStringLiteral("--target"), QStringLiteral("10"), source}));
    EXPECT_EQ(json[QStringLiteral("tracks")].toArray().size(), 2);
    EXPECT_FALSE(json.contains(QStringLiteral("export")));
    // No folder of any kind may appear beside the source, even without -o.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
}

// Ctrl+C while exporting: exit 130, the tracks written so far stay whole,
// nothing half-written or temporary is left.
TEST(CliExport, InterruptKeepsFinishedTracksOnly) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Long.mp3"));
    // The plan must have at least ten tracks, so an interrupt after three leaves work undone.
    makeAudioFixture(source, evenlyPausedPieces(12, 10));
    const QStringList common{QStringLiteral("--target"), QStringLiteral("10"),
                             QStringLiteral("--format"), QStringLiteral("opus"), source};
    // A --plan run comes first, giving the track titles and count that the written files are
    // checked against later.
    const QJsonObject plan =
        jsonOf(runCli(QStringList{QStringLiteral("--plan"), QStringLiteral("--json")} + common));
    const QJsonArray tracks = plan[QStringLiteral("tracks")].toArray();
    ASSERT_GE(tracks.size(), 10);

    const QString out = dir.filePath(QStringLiteral("out"));
    QProcess process;
    process.start(cliProgram(), QStringList{QStringLiteral("-o"), out} + common);
    QString err;
    bool sent = false;
    // Reads stderr as it arrives and sends SIGINT once progress reaches 3. Each wait is capped at
    // 60 s.
    while (!sent && process.waitForReadyRead(60000)) {
        process.setReadChannel(QProcess::StandardError);
        err += QString::fromUtf8(process.readAllStandardError());
        if (err.contains(QStringLiteral("Exporting: 3/"))) {
            ::kill(pid_t(process.processId()), SIGINT);
            sent = true;
        }
    }
    ASSERT_TRUE(sent) << err.toStdString();
    ASSERT_TRUE(process.waitForFinished(60000));
    err += QString::fromUtf8(process.readAllStandardError());
    // NormalExit with code 130 means the program handled SIGINT and exited by itself; 130 is 128
    // plus the signal number 2.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("tessaly-cli: interrupted;"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("[ERROR]"))) << err.toStdString();

    const QDir folder(out + QStringLiteral("/Long"));
    QStringList written =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // The playlist is kept as well, so it is taken out of the list before the tracks are counted.
    ASSERT_TRUE(written.removeOne(QStringLiteral("Long.m3u8"))) << "the kept tracks' playlist";
    ASSERT_GE(written.size(), 3) << "three tracks were finished";
    // Fewer files than planned tracks shows that the export really stopped early.
    EXPECT_LT(written.size(), tracks.size());
    // The closing message counts exactly the tracks that stayed.
    EXPECT_TRUE(err.contains(QStringLiteral("; %1 of %2 tracks written to '%3' are kept")
                                 .arg(written.size())
                                 .arg(tracks.size())
                                 .arg(folder.path())))
        << err.toStdString();
    // Tracks are written several at once: the finished ones need not be the
    // first ones, but each is a whole track of the plan.
    for (const QString& name : written) {
        // Each kept file must match a planned title plus .opus; any other name is not a finished
        // track.
        const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const QJsonValue& t) {
            return t[QStringLiteral("title")].toString() + QStringLiteral(".opus") == name;
        });
        ASSERT_NE(track, tracks.end()) << "not a finished track: " << name.toStdString();
        // With a single source file, the test takes the first segment as the track's whole planned
        // length.
        const QJsonObject segment = (*track)[QStringLiteral("sourceSegments")][0].toObject();
        EXPECT_NEAR(decodedSeconds(folder.filePath(name)),
                    segment[QStringLiteral("end")].toDouble() -
                        segment[QStringLiteral("start")].toDouble(),
                    kCut)
            << name.toStdString();
    }
}

} // namespace
