/*
 * Runs the command-line program as a child process against a small generated MP3 and checks how it
 * refuses work. Usage errors must exit 2, and unreadable input or output folders must exit 1, each
 * with a message and nothing written. The suite fixture makes one temporary folder and source for
 * all its tests; `expectNothingWritten` checks that folder afterwards. Tests of `--ffmpeg-path`
 * pass a shell wrapper from `writeFfmpegWrapper` that logs each call before running the bundled
 * FFmpeg. The tests then read that log to count calls, compare the niceness of analysis and
 * export, and show that concurrent runs keep their own program.
 */
#include "tests/cli/cli_process.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <ostream>

using namespace tessaly::test;

namespace {

using P = FixturePiece;

// A short source shared by the cases that never get as far as writing.
class CliInput : public ::testing::Test {
protected:
    // Runs once before the suite's first test, and also for `CliUsage`, which inherits it. The
    // source is 3 s tone, 1 s silence, 3 s tone, so 7 s in all: short enough that every refused
    // run fails before any long work.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        source = dir->filePath(QStringLiteral("Book.mp3"));
        makeAudioFixture(source, {{P::Tone, 3}, {P::Silence, 1}, {P::Tone, 3}});
    }
    // Deleting the `QTemporaryDir` removes the folder and its contents. Resetting the pointer lets
    // the next suite that shares these statics set up a folder of its own.
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Nothing but the source may be in the folder after a refused run.
    static void expectNothingWritten() {
        // Without `QDir::Hidden`, only visible entries are compared. Any visible file or folder a
        // refused run left next to the source makes the list differ from exactly `Book.mp3`.
        EXPECT_EQ(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Book.mp3")});
    }
    // Static, so every test of the suite and of `CliUsage` reads the same folder and source.
    static inline QTemporaryDir* dir = nullptr;
    static inline QString source;
};

// One usage case: `name` becomes the test's name and its printed form; `messageParts` must each
// appear somewhere in stderr, in any order.
struct UsageCase {
    const char* name;
    QStringList args; // "SOURCE" stands for the generated file
    QStringList messageParts;
};

// googletest calls this to show the parameter in failure output, so a failing case is shown by its
// name rather than as raw bytes of its string lists.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the fixture so every usage case runs against the suite's shared source.
class CliUsage : public CliInput, public ::testing::WithParamInterface<UsageCase> {};

// Bad usage: exit 2, a message that names the option and what it accepts.
TEST_P(CliUsage, RefusesWithExitTwo) {
    const UsageCase& c = GetParam();
    QStringList args = c.args;
    // Replaces the text "SOURCE" inside every argument, e.g. {"--speed", "2", "SOURCE"} becomes
    // {"--speed", "2", "<dir>/Book.mp3"}; an argument like "--format=flac" is left alone.
    args.replaceInStrings(QStringLiteral("SOURCE"), source);
    const CliRun run = runCli(args);
    EXPECT_FALSE(run.crashed);
    // Exit 2 marks bad usage, apart from the exit 1 of bad input tested below.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("tessaly-cli: "))) << run.err.toStdString();
    for (const QString& part : c.messageParts)
        EXPECT_TRUE(run.err.contains(part))
            << run.err.toStdString() << " lacks " << part.toStdString();
    // The refusal goes to stderr only; stdout must stay empty, so a caller that parses stdout sees
    // nothing.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    expectNothingWritten();
}

// The last argument names each instantiated test after `name`, so every name must be unique and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Options, CliUsage,
    ::testing::Values(
        UsageCase{"NoFiles", {QStringLiteral("--span")}, {QStringLiteral("no input files")}},
        UsageCase{"UnknownOption",
                  {QStringLiteral("--speed"), QStringLiteral("2"), QStringLiteral("SOURCE")},
                  {QStringLiteral("unknown option '--speed'")}},
        UsageCase{"MissingValue",
                  {QStringLiteral("SOURCE"), QStringLiteral("--title")},
                  {QStringLiteral("--title needs a value")}},
        UsageCase{"HiddenFormat",
                  {QStringLiteral("--format"), QStringLiteral("aiff"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--format"), QStringLiteral("mp3, wav, flac, opus, m4b"),
                   QStringLiteral("'aiff'")}},
        UsageCase{"PresetOfAnotherFormat",
                  {QStringLiteral("--format=flac"), QStringLiteral("--preset=opus_96"),
                   QStringLiteral("SOURCE")},
                  {QStringLiteral("--preset"), QStringLiteral("'opus_96'"),
                   QStringLiteral("one of: lossless")}},
        UsageCase{"SameAsSourceOfAnotherFormat",
                  {QStringLiteral("--format"), QStringLiteral("wav"), QStringLiteral("--preset"),
                   QStringLiteral("keep_source"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--preset"), QStringLiteral("one of: pcm_16, pcm_24, float_32")}},
        UsageCase{"NumberPosition",
                  {QStringLiteral("--number-position"), QStringLiteral("middle"),
                   QStringLiteral("SOURCE")},
                  {QStringLiteral("--number-position"), QStringLiteral("before, after")}},
        UsageCase{"ThresholdBelowRange",
                  {QStringLiteral("--threshold"), QStringLiteral("-61"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--threshold"), QStringLiteral("-60 to -10")}},
        UsageCase{"ThresholdNotANumber",
                  {QStringLiteral("--threshold"), QStringLiteral("loud"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--threshold"), QStringLiteral("-60 to -10")}},
        UsageCase{
            "MinSilenceAboveRange",
            {QStringLiteral("--min-silence"), QStringLiteral("5.5s"), QStringLiteral("SOURCE")},
            {QStringLiteral("--min-silence"), QStringLiteral("0.1 to 5")}},
        UsageCase{"TargetBelowTenSeconds",
                  {QStringLiteral("--target"), QStringLiteral("9s"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--target"), QStringLiteral("at least 10 seconds")}},
        UsageCase{"TargetUnitsOutOfOrder",
                  {QStringLiteral("--target"), QStringLiteral("30m1h"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--target"), QStringLiteral("1h30m")}},
        UsageCase{"JobsZero",
                  {QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--jobs"), QStringLiteral("a whole number of at least 1"),
                   QStringLiteral("'0'")}},
        UsageCase{"JobsNotWhole",
                  {QStringLiteral("--jobs=1.5"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--jobs"), QStringLiteral("'1.5'")}},
        UsageCase{"JobsMissingValue",
                  {QStringLiteral("SOURCE"), QStringLiteral("--jobs")},
                  {QStringLiteral("--jobs needs a value")}},
        UsageCase{"SpanAndSplit",
                  {QStringLiteral("--span"), QStringLiteral("--split"), QStringLiteral("SOURCE")},
                  {QStringLiteral("--span and --split")}},
        UsageCase{
            "FfmpegPathLikeAnOption",
            {QStringLiteral("--ffmpeg-path"), QStringLiteral("-version"), QStringLiteral("SOURCE")},
            {QStringLiteral("--ffmpeg-path"), QStringLiteral("'-version'")}},
        // An unusable --ffmpeg-path is found once, before any file meets it.
        UsageCase{"FfmpegPathMissing",
                  {QStringLiteral("--ffmpeg-path"), QStringLiteral("/no/such/ffmpeg"),
                   QStringLiteral("SOURCE")},
                  {QStringLiteral("--ffmpeg-path '/no/such/ffmpeg' cannot be used"),
                   QStringLiteral("No such file or directory")}},
        UsageCase{"FfmpegPathNotOnPath",
                  {QStringLiteral("--ffmpeg-path"), QStringLiteral("no-such-ffmpeg-here"),
                   QStringLiteral("SOURCE")},
                  {QStringLiteral("'no-such-ffmpeg-here' cannot be used: not found in PATH")}},
        UsageCase{
            "FfmpegPathFolder",
            {QStringLiteral("--ffmpeg-path"), QStringLiteral("/usr/bin"), QStringLiteral("SOURCE")},
            {QStringLiteral("'/usr/bin' cannot be used: Is a directory")}},
        UsageCase{"FfmpegPathNotExecutable",
                  {QStringLiteral("--ffmpeg-path"), QStringLiteral("/etc/passwd"),
                   QStringLiteral("SOURCE")},
                  {QStringLiteral("'/etc/passwd' cannot be used: Permission denied")}},
        UsageCase{"FfmpegPathNotFfmpeg",
                  {QStringLiteral("--ffmpeg-path"), QStringLiteral("/bin/echo"),
                   QStringLiteral("SOURCE")},
                  {QStringLiteral("'/bin/echo' cannot be used: it does not answer \"-version\" "
                                  "as FFmpeg does (-version)")}},
        UsageCase{
            "UnsupportedExtension",
            {QStringLiteral("SOURCE"), QStringLiteral("notes.txt")},
            {QStringLiteral("'notes.txt' is not a supported audio file"), QStringLiteral("mp3")}}),
    [](const auto& info) { return std::string(info.param.name); });

// `--help` must list every option, several presets and the exit statuses, 130 among them; each
// missing part fails on its own line.
TEST_F(CliInput, HelpNamesEveryOptionAndPresetAndVersionPrintsIt) {
    const CliRun help = runCli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part : {"--title",
                             "--target",
                             "--threshold",
                             "--min-silence",
                             "--span",
                             "--split",
                             "--number-position",
                             "--format",
                             "--preset",
                             "--output",
                             "--ffmpeg-path",
                             "--plan",
                             "--jobs",
                             "--json",
                             "--help",
                             "--version",
                             "keep_source",
                             "vbr_standard",
                             "pcm_24",
                             "lossless",
                             "opus_96",
                             "Exit status",
                             "130"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(part))) << part;

    // Only the major version is pinned, so any "1.x" release passes.
    const CliRun version = runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("tessaly-cli 1.")))
        << version.out.toStdString();
}

// Bad input: exit 1 with a message naming the file or folder; the sources
// stay as they were and nothing is written.
TEST_F(CliInput, BadInputFailsWithExitOne) {
    // An `.mp3` made of 4096 identical bytes, which the analysis must reject on its duration, as
    // the "corrupt file" case expects.
    QTemporaryDir work;
    const QString broken = work.filePath(QStringLiteral("Broken.mp3"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    // An empty plain file, used both as the output path and as the parent of one.
    const QString plainFile = work.filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missing = work.filePath(QStringLiteral("Missing.mp3"));
    // Byte snapshots taken before any run, so the end of the test can show that no run changed a
    // source.
    const QByteArray sourceBefore = fileBytes(source);
    const QByteArray brokenBefore = fileBytes(broken);

    struct Case {
        const char* name;
        QStringList args;
        QStringList messageParts;
    };
    // No case may create this folder, including those given a good source before the bad one: the
    // run must fail before exporting anything.
    const QString out = work.filePath(QStringLiteral("out"));
    const QList<Case> cases{
        {"missing file",
         {QStringLiteral("-o"), out, source, missing},
         {QStringLiteral("cannot read '") + missing + QStringLiteral("': no such file")}},
        {"corrupt file",
         {QStringLiteral("-o"), out, source, broken},
         {QStringLiteral("analysis failed for '") + broken + QStringLiteral("' (duration")}},
        {"output is a file",
         {QStringLiteral("-o"), plainFile, source},
         {QStringLiteral("output folder '") + plainFile + QStringLiteral("' is not a folder")}},
        {"output below a file",
         {QStringLiteral("-o"), plainFile + QStringLiteral("/sub"), source},
         {QStringLiteral("cannot create output folder")}},
        {"output on a read-only file system",
         {QStringLiteral("-o"), QStringLiteral("/proc/sys/tessaly-out"), source},
         {QStringLiteral("/proc/sys/tessaly-out")}}};
    // Each case runs on its own; `SCOPED_TRACE` labels a failure with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli(c.args);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        for (const QString& part : c.messageParts)
            EXPECT_TRUE(run.err.contains(part)) << run.err.toStdString();
        // Checked after every case, so a folder left by one case cannot be blamed on a later one.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    EXPECT_EQ(fileBytes(source), sourceBefore);
    EXPECT_EQ(fileBytes(broken), brokenBefore);
    expectNothingWritten();

    // The JSON document still shows which file failed and how.
    const CliRun json =
        runCli({QStringLiteral("--json"), QStringLiteral("--plan"), source, broken});
    // Even with exit 1, `--plan --json` still prints a document with one entry per argument, in
    // argument order: the good file has no failure kinds, and the broken one has "duration" and a
    // null duration.
    EXPECT_EQ(json.exitCode, 1);
    const QJsonArray files = jsonOf(json)[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0][QStringLiteral("analysisFailureKinds")].toArray().isEmpty());
    EXPECT_TRUE(files[1][QStringLiteral("analysisFailureKinds")].toArray().contains(
        QStringLiteral("duration")));
    EXPECT_TRUE(files[1][QStringLiteral("duration")].isNull());
}

// Writes an executable shell script at `path` that runs `beforeExec`, then
// the real FFmpeg with its arguments.
bool writeFfmpegWrapper(const QString& path, const QString& beforeExec) {
    // The script has a shebang line, then `beforeExec`, which callers end with a newline, then
    // `exec` of the bundled FFmpeg with every argument passed through quoted. `exec` makes the
    // shell's process become FFmpeg, so `$$` in `beforeExec` names the very process that will run
    // FFmpeg.
    QFile script(path);
    // Returns false when the file cannot be created; otherwise the result is that of adding the
    // owner's execute bit.
    if (!script.open(QIODevice::WriteOnly))
        return false;
    script.write(QStringLiteral("#!/bin/sh\n%1exec '%2' \"$@\"\n")
                     .arg(beforeExec, bundledFfmpeg())
                     .toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

// --ffmpeg-path runs the given program through the wrapper in the cache folder.
TEST_F(CliInput, FfmpegPathRunsThroughTheWrapper) {
    // The program's name holds a space, so the run must pass the path without splitting it.
    QTemporaryDir work;
    const QString log = work.filePath(QStringLiteral("calls.log"));
    const QString program = work.filePath(QStringLiteral("my ffmpeg"));
    ASSERT_TRUE(writeFfmpegWrapper(program, QStringLiteral("echo run >> '%1'\n").arg(log)));
    const CliRun run =
        runCli({QStringLiteral("--plan"), QStringLiteral("--ffmpeg-path"), program, source});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // "-version" at start and the decode of the pauses at least (a plain
    // MP3's headers are read without FFmpeg).
    EXPECT_GE(fileBytes(log).count("run"), 2) << "version check and pauses at least";
    // The wrapper was this run's own and is gone with it.
    const QDir cache(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) +
                     QStringLiteral("/org.tessaly.Tessaly"));
    EXPECT_EQ(
        cache.entryList({QStringLiteral("external-ffmpeg*")}, QDir::AllEntries | QDir::System),
        QStringList{});
}

// The niceness of a process, from /proc/<pid>/stat (its 19th field).
int nicenessOf(const QByteArray& stat) {
    // The command name in brackets may hold spaces: count after it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The text after the last ')' plus its following space starts at stat field 3. Field 19 is
    // therefore index 16, e.g. "12 (my ffmpeg) S 1 …" gives "S" at index 0. Too few fields give
    // -100, which no niceness equals, so any check against it fails.
    return fields.size() > 16 ? fields[16].toInt() : -100;
}

// Analysis is work the user does not wait on: its FFmpeg runs niced, so the
// window stays smooth on a busy machine. An export runs as Tessaly does.
TEST_F(CliInput, AnalysisRunsNicedAndExportDoesNot) {
    // The wrapper logs its own `/proc/$$/stat` and then its arguments after " | ". Since the shell
    // `exec`s into FFmpeg, that stat carries FFmpeg's niceness.
    QTemporaryDir work;
    const QString log = work.filePath(QStringLiteral("calls.log"));
    const QString program = work.filePath(QStringLiteral("ffmpeg"));
    ASSERT_TRUE(writeFfmpegWrapper(
        program, QStringLiteral("echo \"$(cat /proc/$$/stat) | $*\" >> '%1'\n").arg(log)));
    QFile self(QStringLiteral("/proc/self/stat"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    // The test's own niceness; the CLI inherits it, so it is the baseline both expectations are
    // measured from.
    const int base = nicenessOf(self.readAll());
    const CliRun run = runCli({QStringLiteral("--ffmpeg-path"), program, QStringLiteral("--output"),
                               work.path(), source});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    int analysed = 0;
    int exported = 0;
    for (const QByteArray& line : fileBytes(log).split('\n')) {
        // Lines without the separator, such as the empty piece after the last newline, are
        // skipped.
        const qsizetype bar = line.indexOf(" | ");
        if (bar < 0)
            continue;
        const int niceness = nicenessOf(line.left(bar));
        // Calls using `silencedetect` are analysis and must run 10 steps nicer, capped at 19, the
        // highest niceness: base 0 gives 10, base 15 gives 19.
        if (line.contains("silencedetect")) {
            ++analysed;
            EXPECT_EQ(niceness, std::min(19, base + 10)) << line.toStdString();
        } else if (line.contains(work.path().toUtf8() + "/Book")) {
            ++exported;
            EXPECT_EQ(niceness, base) << line.toStdString();
        }
    }
    EXPECT_GE(analysed, 1);
    EXPECT_GE(exported, 1);
}

// Two runs at once with different --ffmpeg-path values: each runs its own.
TEST_F(CliInput, SimultaneousRunsKeepTheirOwnFfmpeg) {
    QTemporaryDir work;
    QStringList logs;
    QList<QStringList> args;
    // Both wrappers have a space in their name and log to their own file. Only "slow" sleeps 0.3 s
    // before each call, which keeps it analysing while the other run starts.
    for (const char* name : {"slow", "quick"}) {
        const QString log = work.filePath(QString::fromUtf8(name) + QStringLiteral(".log"));
        const QString program = work.filePath(QString::fromUtf8(name) + QStringLiteral(" ffmpeg"));
        // The slow one is still analysing when the quick one starts.
        const QString pause =
            QByteArray(name) == "slow" ? QStringLiteral("sleep 0.3\n") : QString();
        ASSERT_TRUE(
            writeFfmpegWrapper(program, QStringLiteral("echo run >> '%1'\n%2").arg(log, pause)));
        logs << log;
        args << QStringList{QStringLiteral("--plan"), QStringLiteral("--ffmpeg-path"), program,
                            source};
    }
    QProcess slow;
    slow.start(cliProgram(), args[0]);
    // Starting "quick" 500 ms later makes the two runs overlap rather than run one after the
    // other.
    QThread::msleep(500);
    const CliRun quick = runCli(args[1]);
    ASSERT_TRUE(slow.waitForFinished(60000));
    EXPECT_EQ(slow.exitCode(), 0) << slow.readAllStandardError().toStdString();
    EXPECT_EQ(quick.exitCode, 0) << quick.err.toStdString();
    // "-version" at start, then the one decode at least.
    EXPECT_GE(fileBytes(logs[0]).count("run"), 2);
    EXPECT_GE(fileBytes(logs[1]).count("run"), 2);
    // Both runs plan the same source, so they make the same calls. Equal counts show that neither
    // run sent a call through the other's wrapper.
    EXPECT_EQ(fileBytes(logs[0]).count("run"), fileBytes(logs[1]).count("run"));
}

} // namespace

namespace {

// Names that are not UTF-8 are refused before any work, the argument shown
// with its odd bytes escaped (the shell passes the raw bytes).
TEST_F(CliInput, NamesThatAreNotUtf8AreRefusedUpFront) {
    QTemporaryDir work;
    struct Case {
        // Arguments after the script reach it as $1 to $3, because the "sh" given before them
        // fills $0.
        const char* script; // $1: the CLI, $2: the work folder, $3: the source
        QString shown;
    };
    // `printf` turns the octal escapes into raw bytes that are not valid UTF-8. The expected text
    // shows each such byte as `\x` with two hex digits, and the rest of the path as it is. In both
    // cases the bad path is the second argument.
    const QList<Case> cases{
        {"exec \"$1\" --plan \"$2/$(printf 'bad\\377\\376bytes.mp3')\"",
         QStringLiteral("argument 2 is not valid UTF-8: '%1/bad\\xff\\xfebytes.mp3'")},
        {"exec \"$1\" -o \"$2/$(printf 'out/bad\\377dir')\" \"$3\"",
         QStringLiteral("argument 2 is not valid UTF-8: '%1/out/bad\\xffdir'")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        QProcess process;
        // Run through a shell because the raw bytes can only be built there. `exec` makes the
        // shell's exit code the CLI's own.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QString::fromUtf8(c.script), QStringLiteral("sh"),
                       cliProgram(), work.path(), source});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Exit 2: an argument that is not UTF-8 counts as bad usage and is refused before any
        // work.
        EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(c.shown.arg(work.path()))) << err.toStdString();
    }
    // The second case's output folder must never have been created.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("out")))) << "nothing was written";
}

} // namespace

// A failed FFmpeg run shows a short reason; --verbose adds its whole output.
TEST_F(CliInput, VerboseShowsFfmpegsWholeOutput) {
    QTemporaryDir work;
    const QString broken = work.filePath(QStringLiteral("Broken.mp3"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    const QString marker = QStringLiteral("end of ffmpeg output");
    // Without `--verbose`, the failure shows only a condensed reason: no end marker and no FFmpeg
    // banner.
    const CliRun terse = runCli({QStringLiteral("--plan"), broken});
    EXPECT_EQ(terse.exitCode, 1) << terse.err.toStdString();
    EXPECT_FALSE(terse.err.contains(marker)) << terse.err.toStdString();
    // The banner is what condensing drops first.
    EXPECT_FALSE(terse.err.contains(QStringLiteral("ffmpeg version"))) << terse.err.toStdString();

    // The same broken file with `--verbose`: still exit 1 and the usual failure line, now followed
    // by FFmpeg's output.
    const CliRun verbose = runCli({QStringLiteral("--verbose"), QStringLiteral("--plan"), broken});
    EXPECT_FALSE(verbose.crashed);
    EXPECT_EQ(verbose.exitCode, 1) << verbose.err.toStdString();
    EXPECT_TRUE(verbose.err.contains(QStringLiteral("analysis failed for '") + broken))
        << verbose.err.toStdString();
    EXPECT_TRUE(verbose.err.contains(QStringLiteral("ffmpeg version")))
        << verbose.err.toStdString();
    // Unedited: the short reason drops the " @ 0x…" addresses.
    EXPECT_TRUE(verbose.err.contains(QStringLiteral("[mp3 @ 0x"))) << verbose.err.toStdString();
    // The terse reason drops the " @ 0x…" addresses, while the verbose dump keeps them.
    EXPECT_FALSE(terse.err.contains(QStringLiteral("[mp3 @ 0x"))) << terse.err.toStdString();
    // The marker appears only in the verbose output, where it ends FFmpeg's dump.
    EXPECT_TRUE(verbose.err.contains(marker)) << verbose.err.toStdString();
}
