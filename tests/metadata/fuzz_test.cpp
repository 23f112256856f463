// Damaged real files (truncated, bit-flipped) through the reader, the chunk
// rewrites and the writer: every call must end with a value or an error text,
// and a failed write must leave the file as it was. A short deterministic run
// belongs to the suite; TESSALY_METADATA_FUZZ_ITERATIONS (and
// TESSALY_METADATA_FUZZ_SEED) make a longer one, see bench/metadata.
#include "backend/src/audio_metadata/iff_chunks.h"
#include "backend/src/audio_metadata/picture_info.h"
#include "tests/metadata/metadata_fixtures.h"
#include "tests/metadata/source_fixtures.h"

#include <QJsonArray>
#include <QtEndian>
#include <gtest/gtest.h>
#include <random>

using namespace tessaly::test;
namespace am = tessaly::backend::audio_metadata;

namespace {

// Falls back when the variable is unset, is not a number, or is zero or negative.
int envNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QByteArray mutate(const QByteArray& original, std::mt19937& random) {
    QByteArray bytes = original;
    // Kind 3 writes a 32-bit number when there are at least 4 bytes. Kind 0 only flips bits, kind
    // 1 only truncates, and kind 2 does both; kind 3 on a shorter input falls through to flipping
    // and truncating.
    const int kind = int(random() % 4);
    if (kind == 3 && bytes.size() >= 4) {
        // A hostile 32-bit number where sizes and counts live.
        static const quint32 numbers[] = {0,      1,      3,          0x7f,       0xff,
                                          0x7fff, 0xffff, 0x7fffffff, 0xfffffff7, 0xffffffff};
        // The offset stays within the first 4096 bytes and leaves room for all four bytes: a
        // 10-byte file gives range 7, that is offsets 0 to 6.
        const qsizetype range = qMin<qsizetype>(bytes.size(), 4096) - 3;
        const qsizetype at = qsizetype(random() % quint32(range));
        const quint32 number =
            (random() % 2) ? numbers[random() % std::size(numbers)] : quint32(random());
        qToBigEndian<quint32>(number, bytes.data() + at);
        return bytes;
    }
    if (kind != 1) { // flip a few bits, mostly in the headers
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i) {
            // Half the flips are limited to the first 4096 bytes, where the headers lie.
            const qsizetype range =
                (random() % 2) ? qMin<qsizetype>(bytes.size(), 4096) : bytes.size();
            const qsizetype at = qsizetype(random() % quint32(range));
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
        }
    }
    if (kind != 0) // truncate
        bytes.truncate(qsizetype(random() % quint32(bytes.size() + 1)));
    return bytes;
}

struct Sample {
    QString format; // for write_audio_metadata; empty: read only
    QString path;
};

TEST(MetadataFuzz, DamagedFilesNeverCrashAndFailedWritesChangeNothing) {
    QTemporaryDir dir;
    const QString source = makeExampleSource(dir, u"source.mp3"_qs);
    const QString png = dir.filePath(u"cover.png"_qs);
    writeAll(png, makeImage(dir, u"png"_qs));
    // The plan copies pictures 0 and 1 from the source and sets a standard frame to a non-ASCII
    // value plus a custom NARRATOR key.
    const QJsonObject plan{
        {u"sourcePath"_qs, source},
        {u"pictureIndices"_qs, QJsonArray{0, 1}},
        {u"entries"_qs,
         QJsonArray{
             QJsonObject{{u"key"_qs, u"TIT2"_qs}, {u"values"_qs, QJsonArray{u"Ü"_qs}}},
             QJsonObject{{u"key"_qs, u"NARRATOR"_qs}, {u"values"_qs, QJsonArray{u"N"_qs}}}}}};

    // Real files with the structures worth damaging: tags of every kind,
    // pictures, INFO lists, AIFF text chunks, ID3 chunks.
    QList<Sample> samples{{u"mp3"_qs, source}};
    const QStringList tags{u"-metadata"_qs, u"title=Fuzz"_qs, u"-metadata"_qs, u"comment=Note"_qs};
    for (const QString& format : {u"wav"_qs, u"aiff"_qs, u"flac"_qs, u"opus"_qs}) {
        const QString plain = makeTrack(dir, u"plain."_qs + format, tags);
        const QString tagged = makeTrack(dir, u"tagged."_qs + format, tags);
        // The tagged copy is first written by the writer under test, so the samples include its
        // own structures; a failed write here ends the test.
        ASSERT_FALSE(writeMetadata(tagged, format, plan).error) << format.toStdString();
        samples.append({format, plain});
        samples.append({format, tagged});
    }
    // OGG and M4A are only read, so their format is left empty.
    samples.append({QString(), makeTrack(dir, u"t.ogg"_qs, tags)});
    samples.append({QString(), makeTrack(dir, u"t.m4a"_qs,
                                         QStringList{u"-i"_qs, png, u"-map"_qs, u"0"_qs, u"-map"_qs,
                                                     u"1"_qs, u"-c:v"_qs, u"copy"_qs,
                                                     u"-disposition:v"_qs, u"attached_pic"_qs} +
                                             tags)});

    const int iterations = envNumber("TESSALY_METADATA_FUZZ_ITERATIONS", 12);
    // A fixed default seed makes the short run damage the files the same way on every run.
    std::mt19937 random(quint32(envNumber("TESSALY_METADATA_FUZZ_SEED", 20240611)));
    const QString damaged = dir.filePath(u"damaged"_qs);
    int failedWrites = 0, writes = 0;
    for (const Sample& sample : samples) {
        const QByteArray original = readAll(sample.path);
        for (int i = 0; i < iterations; ++i) {
            const QByteArray bytes = mutate(original, random);
            const QString context =
                sample.path.section(u'/', -1).toStdString().c_str() + u" #"_qs + QString::number(i);
            writeAll(damaged, bytes);
            const CommandResult read = readMetadata(damaged);
            if (read.error) {
                EXPECT_FALSE(read.error->isEmpty()) << context.toStdString();
            }

            // Both IFF chunk rewrites run on every damaged sample, whatever its format; when one
            // succeeds, the content must not grow.
            for (auto* rewrite : {&am::remove_riff_info, &am::remove_aiff_text}) {
                const am::IffRewrite result = rewrite(bytes);
                if (!result.error) {
                    EXPECT_LE(result.content.size(), bytes.size()) << context.toStdString();
                }
            }

            if (sample.format.isEmpty())
                continue;
            ++writes;
            const CommandResult written = writeMetadata(damaged, sample.format, plan);
            if (written.error) {
                ++failedWrites;
                EXPECT_FALSE(written.error->isEmpty()) << context.toStdString();
                // A failed write must leave the damaged file exactly as it was written before the
                // call.
                EXPECT_EQ(readAll(damaged), bytes) << context.toStdString();
            } else {
                const CommandResult back = readMetadata(damaged);
                // A successful write must leave a file the reader accepts again.
                EXPECT_FALSE(back.error) << context.toStdString() << ": "
                                         << back.error.value_or(QString()).toStdString();
            }
        }
    }
    // Damaged pictures: their size is read from their own headers.
    const QByteArray images[] = {makeImage(dir, u"jpg"_qs), makeImage(dir, u"png"_qs)};
    // Twenty picture rounds per iteration, alternating JPEG and PNG; whenever a size is read, the
    // width must be positive.
    for (int i = 0; i < iterations * 20; ++i) {
        const am::ImageKind kind = i % 2 ? am::ImageKind::Png : am::ImageKind::Jpeg;
        const QByteArray bytes = mutate(images[i % 2], random);
        if (const auto info = am::read_picture_info(kind, bytes)) {
            EXPECT_GT(info->width, 0);
        }
    }

    // The run exercised both outcomes of the writer.
    EXPECT_GT(failedWrites, 0);
    // Both outcomes depend on the damage drawn, so a different seed or iteration count could make
    // one of them fail.
    EXPECT_LT(failedWrites, writes);
}

} // namespace
