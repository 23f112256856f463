/*
 * Tests the helpers that strip metadata chunks from RIFF/WAVE and FORM/AIFF files held in memory,
 * and the readers that list RIFF INFO items and AIFF text chunks. Each input is built from `chunk`
 * and `container`, which write little-endian sizes for RIFF and big-endian sizes for AIFF. A
 * rewrite is checked in two ways. It must equal, byte for byte, a container assembled without the
 * removed chunks, and its outer size field must equal the file length minus 8. The readers take a
 * `QIODevice`, so the bytes are passed through a `QBuffer` opened read-only.
 */
#include "backend/src/audio_metadata/iff_chunks.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace am = tessaly::backend::audio_metadata;

namespace {

// Produces the id, a 4-byte size and the body, then adds one zero pad byte when `pad` is set and
// the body length is odd. The size field counts the body only, never the pad. For example, a
// 7-byte body gets size 7 and produces 4+4+7+1 = 16 bytes. Passing `pad = false` lets a test build
// the unpadded odd chunk that the reader must reject.
QByteArray chunk(const QByteArray& id, const QByteArray& body, bool little, bool pad = true) {
    char size[4];
    if (little)
        qToLittleEndian<quint32>(quint32(body.size()), size);
    else
        qToBigEndian<quint32>(quint32(body.size()), size);
    // The explicit length of 4 is needed because the size bytes often contain zeros, and the
    // `const char*` constructor would stop at the first one.
    QByteArray out = id + QByteArray(size, 4) + body;
    if (pad && body.size() % 2)
        out.append('\0');
    return out;
}

// Wraps the form type and chunks in one outer chunk, using `magic` as its id. The outer body is
// never padded. Its stored size is 4 plus the length of the chunks, which is why the tests can
// compare it against the file length minus 8.
QByteArray container(const QByteArray& magic, const QByteArray& form, const QByteArray& chunks,
                     bool little) {
    QByteArray out = chunk(magic, form + chunks, little, false);
    return out;
}

// Reads bytes 4 to 7, the outer size field, in the container's byte order. The file must be at
// least 8 bytes long.
quint32 storedSize(const QByteArray& file, bool little) {
    return little ? qFromLittleEndian<quint32>(file.constData() + 4)
                  : qFromBigEndian<quint32>(file.constData() + 4);
}

TEST(RiffInfoRemoval, DropsOnlyInfoListsAndKeepsOtherChunksByteForByte) {
    const QByteArray fmt = chunk("fmt ", QByteArray(16, '\x01'), true);
    // The plain `"Title\0"` literal converts through `const char*`, so the body becomes the 5
    // bytes of `Title` and then gets a pad byte.
    const QByteArray info =
        chunk("LIST", "INFO" + chunk("INAM", "Title\0", true) + chunk("ISFT", "Lavf", true), true);
    const QByteArray adtl =
        chunk("LIST", "adtl" + chunk("labl", QByteArray("\x01\0\0\0Cue", 7), true), true);
    // The 7-byte body gets a pad byte that the rewrite must carry over unchanged.
    const QByteArray data = chunk("data", QByteArray(7, '\x7f'), true); // odd, padded
    const QByteArray file = container("RIFF", "WAVE", fmt + info + adtl + data, true);

    const am::IffRewrite result = am::remove_riff_info(file);
    ASSERT_FALSE(result.error) << result.error->toStdString();
    const QByteArray expected = container("RIFF", "WAVE", fmt + adtl + data, true);
    EXPECT_EQ(result.content, expected);
    // The outer size must be recomputed after the INFO list is dropped, rather than copied from
    // the input.
    EXPECT_EQ(storedSize(result.content, true), quint32(result.content.size() - 8));
}

TEST(RiffInfoRemoval, CopiesAShortTailAndRejectsDamagedContainers) {
    const QByteArray fmt = chunk("fmt ", QByteArray(16, '\x01'), true);
    // The three trailing bytes are shorter than an 8-byte chunk header. They are copied through as
    // they are, not rejected.
    const QByteArray withTail = container("RIFF", "WAVE", fmt + "xyz", true);
    const am::IffRewrite tail = am::remove_riff_info(withTail);
    ASSERT_FALSE(tail.error);
    EXPECT_TRUE(tail.content.endsWith(fmt + "xyz"));

    struct Case {
        const char* name;
        QByteArray file;
        const char* error;
    };
    // Case 1 is 11 bytes, one short of the 12-byte magic, size and form header. Case 2 cuts an
    // 18-byte chunk to 14 bytes, so its header claims 10 body bytes but only 6 follow. Case 3 ends
    // one byte before the pad that its odd 7-byte body requires.
    const Case cases[] = {
        {"shorter than a header", QByteArray("RIFF\0\0\0\0WAV", 11), "Invalid IFF container."},
        {"chunk past the end",
         container("RIFF", "WAVE", chunk("data", QByteArray(10, 'x'), true).left(14), true),
         "Invalid IFF chunk length."},
        {"odd last chunk without pad byte",
         container("RIFF", "WAVE", fmt + chunk("data", QByteArray(7, 'x'), true, false), true),
         "Invalid IFF chunk length."},
    };
    for (const Case& c : cases) {
        const am::IffRewrite result = am::remove_riff_info(c.file);
        ASSERT_TRUE(result.error) << c.name;
        // The error text is compared exactly, so changing a message in the rewriter breaks this
        // test.
        EXPECT_EQ(*result.error, QString::fromLatin1(c.error)) << c.name;
    }
}

TEST(AiffTextRemoval, DropsTheTextChunksButNeverTheFormatChunk) {
    // AIFF sizes are big-endian, so every chunk here passes `little = false`.
    const QByteArray comm = chunk("COMM", QByteArray(18, '\x02'), false);
    const QByteArray text = chunk("NAME", "Title", false) + chunk("AUTH", "Author", false) +
                            chunk("(c) ", "2024", false) + chunk("ANNO", "Note", false) +
                            chunk("COMT", QByteArray(2, '\0'), false);
    // The odd 9-byte sound data is padded, and the rewrite must keep both that pad and the `COMM`
    // chunk.
    const QByteArray ssnd = chunk("SSND", QByteArray(9, '\x05'), false);
    const QByteArray file = container("FORM", "AIFF", comm + text + ssnd, false);

    const am::IffRewrite result = am::remove_aiff_text(file);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.content, container("FORM", "AIFF", comm + ssnd, false));
    EXPECT_EQ(storedSize(result.content, false), quint32(result.content.size() - 8));
}

TEST(IffReading, ListsInfoItemsAndAiffTextInStoredOrder) {
    const QByteArray wav = container("RIFF", "WAVE",
                                     chunk("fmt ", QByteArray(16, '\x01'), true) +
                                         chunk("LIST",
                                               "INFO" + chunk("ISFT", "Lavf\0\0", true) +
                                                   chunk("INAM",
                                                         "\xc3\x9c"
                                                         "ber",
                                                         true) +
                                                   chunk("IART", "M\xfcller", true),
                                               true),
                                     true);
    QBuffer wavBuffer;
    wavBuffer.setData(wav);
    wavBuffer.open(QIODevice::ReadOnly);
    const auto items = am::read_riff_info(wavBuffer);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3);
    EXPECT_EQ((*items)[0].id, "ISFT");
    EXPECT_EQ((*items)[0].value, QStringLiteral("Lavf"));
    // These bytes are valid UTF-8, so they decode as UTF-8.
    EXPECT_EQ((*items)[1].value, QStringLiteral("Über"));   // UTF-8
    // The lone `\xfc` byte is not valid UTF-8, so the reader falls back to Latin-1.
    EXPECT_EQ((*items)[2].value, QStringLiteral("Müller")); // not UTF-8: Latin-1

    // The comment body is a 2-byte big-endian count of 1, six zero bytes that the reader must
    // skip, a 2-byte text length of 5, then `Hello` and a pad byte, 16 bytes in all.
    QByteArray comt;
    comt.append("\0\x01", 2);
    comt.append(QByteArray(6, '\0'));
    comt.append("\0\x05Hello\0", 8);
    const QByteArray aiff = container("FORM", "AIFF",
                                      chunk("COMM", QByteArray(18, '\x02'), false) +
                                          chunk("ANNO", "Note", false) + chunk("COMT", comt, false),
                                      false);
    QBuffer aiffBuffer;
    aiffBuffer.setData(aiff);
    aiffBuffer.open(QIODevice::ReadOnly);
    const auto text = am::read_aiff_text(aiffBuffer);
    ASSERT_TRUE(text);
    // `COMM` is a format chunk and must not appear in the list. Only `ANNO` and the single comment
    // text do.
    ASSERT_EQ(text->size(), 2);
    EXPECT_EQ((*text)[0].id, "ANNO");
    EXPECT_EQ((*text)[1].value, QStringLiteral("Hello"));
}

} // namespace
