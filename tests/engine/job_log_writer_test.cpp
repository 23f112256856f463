/*
 * Tests how job output text is split into log lines, how the job log writer tags each line, and
 * how Utf8StreamDecoder joins multibyte sequences cut across chunk boundaries. The split cases run
 * as one parameterized suite whose test names come from each case's name.
 */
#include "tests/engine/engine_test_support.h"
#include "ui/engine/job_log_writer.h"
#include "ui/engine/utf8_stream_decoder.h"

#include <ostream>

using namespace tessaly;
using namespace tessaly::ui;

namespace {

// name labels the case in test output, piece is the raw output chunk, and lines is the split
// result expected for it.
struct SplitCase {
    const char* name;
    QString piece;
    QStringList lines;
};

// Lets gtest print a failing case by its name alone instead of dumping the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class JobOutputSplitting : public ::testing::TestWithParam<SplitCase> {};

} // namespace

TEST_P(JobOutputSplitting, YieldsTheExpectedLines) {
    EXPECT_EQ(splitJobOutputLines(GetParam().piece), GetParam().lines);
}

// The cases pin the rules: only \n ends a line, a \r inside a line stays, a trailing \r is trimmed
// like other trailing whitespace, leading whitespace is kept, blank lines vanish and an empty
// piece gives no lines.
INSTANTIATE_TEST_SUITE_P(
    Pieces, JobOutputSplitting,
    ::testing::Values(
        SplitCase{"crlf_empty_line_and_trailing_spaces",
                  QStringLiteral("one\r\n\ntwo   "),
                  {"one", "two"}},
        SplitCase{"lone_cr_stays_inside_the_line",
                  QStringLiteral("size=1kB\rsize=2kB\n"),
                  {"size=1kB\rsize=2kB"}},
        SplitCase{"cr_at_the_end_is_trailing_space", QStringLiteral("progress\r"), {"progress"}},
        SplitCase{"leading_space_is_kept", QStringLiteral("  Stream #0:0\t\n"), {"  Stream #0:0"}},
        SplitCase{"only_breaks_and_blanks", QStringLiteral("\n \r\n\t\n"), {}},
        SplitCase{"empty_piece", QString(), {}},
        SplitCase{"no_final_break", QStringLiteral("a\nb"), {"a", "b"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(JobLogWriter, WritesEachLineAtInfoWithTheJobTag) {
    tessaly::test::LogCollector log;
    const TextHandler writer =
        makeJobLogWriter(JobQueue::Blocking, job_kinds::kExportTracks, QStringLiteral("job-12"));
    // Two non-blank lines come out of this piece; the empty line between them is dropped, so
    // exactly two Info entries are logged.
    writer(QStringLiteral("first\r\n\nsecond  \n"));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines()[0].first, LogLevel::Info);
    EXPECT_EQ(log.lines()[0].second, "[job:blocking] [export.tracks] [job-12] first");
    EXPECT_EQ(log.lines()[1].second, "[job:blocking] [export.tracks] [job-12] second");
}

TEST(Utf8StreamDecoder, KeepsSequencesSplitAtAnyByteIntact) {
    // Two-, three- and four-byte sequences, cut at every position.
    const QString text = QStringLiteral("é € 🎧 end");
    const QByteArray bytes = text.toUtf8();
    // Every pair of cut points splits the bytes into three chunks; when cut equals cut2 the middle
    // chunk is empty, so decoding an empty chunk is covered too.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        for (qsizetype cut2 = cut; cut2 <= bytes.size(); ++cut2) {
            Utf8StreamDecoder decoder;
            QString decoded = decoder.decode(bytes.left(cut));
            decoded += decoder.decode(bytes.mid(cut, cut2 - cut));
            decoded += decoder.decode(bytes.mid(cut2));
            // finish flushes any bytes still held; with valid input it must add nothing that
            // breaks equality with the original text.
            decoded += decoder.finish();
            ASSERT_EQ(decoded, text) << "cuts at " << cut << " and " << cut2;
        }
    }
}

TEST(Utf8StreamDecoder, InvalidAndUnfinishedBytesBecomeReplacementCharacters) {
    Utf8StreamDecoder decoder;
    // The lone 0xff byte becomes exactly one U+FFFD in place, and decoding carries on with "b".
    EXPECT_EQ(decoder.decode(QByteArray("a\xff"
                                        "b")),
              QStringLiteral("a\uFFFDb"));
    // The first two bytes of a three-byte sequence are held back, so only "c" is returned for now.
    EXPECT_EQ(decoder.decode(QByteArray("c\xe2\x82")), QStringLiteral("c"));
    const QString rest = decoder.finish();
    // finish turns the held bytes into one or more U+FFFD characters, and a second finish returns
    // nothing because nothing is left held.
    EXPECT_FALSE(rest.isEmpty());
    EXPECT_EQ(rest, QString(rest.size(), QChar(0xFFFD)));
    EXPECT_EQ(decoder.finish(), QString());
}
