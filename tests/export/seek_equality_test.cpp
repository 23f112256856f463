/*
 * Checks that the ffmpeg argument lists from export_arguments give byte-identical PCM whether a
 * stretch is cut after a coarse seek (singleSegmentArguments, multiSegmentArguments) or after
 * decoding from the file's start (decodeFromStartArguments). Each test runs once per SourceCase,
 * whose encode arguments decide the format of the generated fixture. Both results are read back
 * whole and compared byte for byte.
 */
#include "tests/export/export_environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_task.h"
#include "ui/export/export_arguments.h"

#include "tests/support/qt_printers.h"
#include <QFile>

#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

struct SourceCase {
    const char* name;
    const char* extension;
    QStringList encodeArgs;
    // Gives gtest the case's name to print instead of its bytes.
    friend void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }
};

class SeekEquality : public ::testing::TestWithParam<SourceCase> {};

// A file that cannot be opened reads as empty, so a missing output fails the size checks instead
// of throwing.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cutting after a coarse seek must give exactly the samples of cutting after
// decoding from the start of the file.
TEST_P(SeekEquality, CoarseSeekGivesTheSameSamplesAsDecodingFromTheStart) {
    const auto& c = GetParam();
    test::ExportEnvironment env;
    const QString source = env.path(QStringLiteral("book.") + QLatin1String(c.extension));
    // Varying tones, so a shifted cut would show in the samples.
    QList<test::FixturePiece> pieces;
    // 8 × (2.7 + 0.4) = 24.8 s of audio, so a stretch ending at 23.95 lies inside the file.
    for (int i = 0; i < 8; ++i)
        pieces << test::FixturePiece{test::FixturePiece::Tone, 2.7}
               << test::FixturePiece{test::FixturePiece::Silence, 0.4};
    test::makeAudioFixture(source, pieces, c.encodeArgs);

    // The start has four decimals so the cut does not fall on a round time.
    const SourceSegment segment{source, 17.3217, 23.95};
    // Both runs decode to 16-bit WAV, so the two outputs are directly comparable.
    const QStringList pcm{QStringLiteral("-f"), QStringLiteral("wav"), QStringLiteral("-c:a"),
                          QStringLiteral("pcm_s16le")};
    const QString fast = env.path(QStringLiteral("fast.wav"));
    const QString reference = env.path(QStringLiteral("reference.wav"));
    test::runTask(
        env.runner->runExpectingSuccess(singleSegmentArguments(segment, pcm, {}, fast), {}));
    test::runTask(
        env.runner->runExpectingSuccess(decodeFromStartArguments(segment, pcm, {}, reference), {}));

    const QByteArray a = readAll(fast);
    const QByteArray b = readAll(reference);
    // Guards against both files being empty and so trivially equal.
    ASSERT_GT(a.size(), 100000);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the coarse seek changed the decoded samples";
}

// A track that spans two files gives each input the same coarse seek and
// exact cut: its samples are those of the two stretches cut from the start.
TEST_P(SeekEquality, SpanningTrackGivesTheSamplesOfItsStretchesJoined) {
    const auto& c = GetParam();
    test::ExportEnvironment env;
    QStringList parts;
    for (int part = 0; part < 2; ++part) {
        QList<test::FixturePiece> pieces;
        // Part 0 is 5 × (2.3 + 0.35) = 13.25 s, exactly where the first stretch ends. Part 1 is 6
        // × (2.5 + 0.35) = 17.1 s.
        for (int i = 0; i < 5 + part; ++i)
            pieces << test::FixturePiece{test::FixturePiece::Tone, 2.3 + 0.2 * part}
                   << test::FixturePiece{test::FixturePiece::Silence, 0.35};
        parts << env.path(QStringLiteral("part%1.").arg(part) + QLatin1String(c.extension));
        test::makeAudioFixture(parts.last(), pieces, c.encodeArgs);
    }
    const QList<SourceSegment> track{{parts[0], 9.8371, 13.25}, {parts[1], 0, 7.4129}};
    // Headerless s16le output, so pieces decoded one by one can be joined by plain concatenation;
    // WAV headers in between would break the comparison.
    const QStringList raw{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-c:a"),
                          QStringLiteral("pcm_s16le")};
    const QString joined = env.path(QStringLiteral("joined.raw"));
    test::runTask(
        env.runner->runExpectingSuccess(multiSegmentArguments(track, raw, {}, joined), {}));
    QByteArray reference;
    for (const SourceSegment& segment : track) {
        // The same scratch path is reused for each stretch and read right after its run.
        const QString piece = env.path(QStringLiteral("piece.raw"));
        test::runTask(
            env.runner->runExpectingSuccess(decodeFromStartArguments(segment, raw, {}, piece), {}));
        reference += readAll(piece);
    }
    const QByteArray a = readAll(joined);
    // Requires a sizeable reference so an empty or tiny output cannot pass.
    ASSERT_GT(reference.size(), 500000);
    EXPECT_EQ(a.size(), reference.size());
    EXPECT_TRUE(a == reference) << "the spanning track's samples differ from its stretches";
}

// Seven source formats; the name lambda labels each instance with the case's name, for example
// "m4b_aac".
INSTANTIATE_TEST_SUITE_P(
    Formats, SeekEquality,
    ::testing::Values(SourceCase{"mp3_vbr",
                                 "mp3",
                                 {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                  QStringLiteral("-q:a"), QStringLiteral("4")}},
                      SourceCase{"mp3_cbr",
                                 "mp3",
                                 {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                  QStringLiteral("-b:a"), QStringLiteral("128k")}},
                      SourceCase{"flac", "flac", {}},
                      SourceCase{"opus", "opus", {QStringLiteral("-b:a"), QStringLiteral("64k")}},
                      SourceCase{"wav", "wav", {}},
                      // AAC's noise substitution draws from a random state that
                      // depends on the frames decoded before, so bit equality
                      // needs it off; what counts here is where the samples land.
                      SourceCase{"m4b_aac",
                                 "m4b",
                                 {QStringLiteral("-b:a"), QStringLiteral("64k"),
                                  QStringLiteral("-aac_pns"), QStringLiteral("0")}},
                      SourceCase{"raw_aac",
                                 "aac",
                                 {QStringLiteral("-b:a"), QStringLiteral("64k"),
                                  QStringLiteral("-aac_pns"), QStringLiteral("0")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
