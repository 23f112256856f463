/*
 * Builds MP4 audiobook fixtures with the system FFmpeg from three side files next to the target
 * path: a WAV made from the pieces, an ffmetadata document of tags and chapter marks, and, if
 * wanted, a one-frame PNG cover. One FFmpeg run muxes them into 64 kb/s AAC in the ipod format,
 * after which the side files are deleted whatever the outcome. Each stage that fails throws
 * std::runtime_error naming that stage. The three-chapter helpers return pieces and content that
 * line up for a 24 s book.
 */
#include "tests/support/audiobook_fixture.h"

#include <QFile>
#include <stdexcept>

namespace tessaly::test {

namespace {

// Values of the ffmetadata format escape its special characters with "\".
QString metadataValue(QString text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == u'=' || c == u';' || c == u'#' || c == u'\\' || c == u'\n')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString metadataDocument(const AudiobookContent& content) {
    // This header line marks the text as an ffmetadata document for FFmpeg.
    QString text = QStringLiteral(";FFMETADATA1\n");
    // QMap iterates in key order, so the tags are written sorted by key.
    for (auto tag = content.tags.cbegin(); tag != content.tags.cend(); ++tag)
        text += tag.key() + u'=' + metadataValue(tag.value()) + u'\n';
    for (const FixtureChapter& chapter : content.chapters) {
        // TIMEBASE=1/1000 makes START and END milliseconds. The qint64 cast truncates, so 8 s
        // becomes 8000 and 0.0019 s becomes 1.
        text += QStringLiteral("\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\n")
                    .arg(qint64(chapter.start * 1000))
                    .arg(qint64(chapter.end * 1000));
        // An empty title writes the mark without a title line.
        if (!chapter.title.isEmpty())
            text += QStringLiteral("title=") + metadataValue(chapter.title) + u'\n';
    }
    return text;
}

void fail(const QString& what, const QString& error) {
    throw std::runtime_error(("audiobook fixture: " + what + ": " + error).toStdString());
}

} // namespace

void makeAudiobookFixture(const QString& path, const QList<FixturePiece>& pieces,
                          const AudiobookContent& content) {
    // The side files are named from the target path, so fixtures made at different paths do not
    // share them.
    const QString wav = path + QStringLiteral(".source.wav");
    const QString metadata = path + QStringLiteral(".ffmetadata");
    const QString cover = path + QStringLiteral(".cover.png");
    makeAudioFixture(wav, pieces);
    QFile document(metadata);
    if (!document.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("metadata"), document.errorString());
    // Tags and titles are written as UTF-8, so non-ASCII text reaches FFmpeg intact.
    document.write(metadataDocument(content).toUtf8());
    document.close();

    QString error;
    // Input 0 is the audio and input 1 is the metadata. The cover, when present, becomes input 2,
    // which the "2:v" map below depends on.
    QStringList args{QStringLiteral("-i"), wav, QStringLiteral("-i"), metadata};
    if (content.cover) {
        // FFmpeg's lavfi color source renders a single 64×64 frame to a PNG.
        if (runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=0x3366cc:s=64x64:d=1"), QStringLiteral("-frames:v"),
                       QStringLiteral("1"), cover},
                      &error) != 0)
            fail(QStringLiteral("cover"), error);
        args << QStringLiteral("-i") << cover;
    }
    // Only the audio is taken from input 0, while tags and chapters come from input 1.
    args << QStringLiteral("-map") << QStringLiteral("0:a") << QStringLiteral("-map_metadata")
         << QStringLiteral("1") << QStringLiteral("-map_chapters") << QStringLiteral("1");
    if (content.cover)
        args << QStringLiteral("-map") << QStringLiteral("2:v") << QStringLiteral("-c:v")
             << QStringLiteral("png") << QStringLiteral("-disposition:v")
             << QStringLiteral("attached_pic");
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("64k") << QStringLiteral("-f") << QStringLiteral("ipod") << path;
    const int code = runFfmpeg(args, &error);
    // The side files are removed before the exit code is checked, so a failed mux leaves none
    // behind. Removing a cover that was never made does nothing.
    QFile::remove(wav);
    QFile::remove(metadata);
    QFile::remove(cover);
    if (code != 0)
        fail(QStringLiteral("mux"), error);
}

QList<FixturePiece> threeChapterBookPieces() {
    QList<FixturePiece> pieces;
    for (int i = 0; i < 3; ++i)
        pieces << FixturePiece{FixturePiece::Tone, 7} << FixturePiece{FixturePiece::Silence, 1};
    return pieces;
}

AudiobookContent threeChapterBookContent() {
    AudiobookContent content;
    // The chapter bounds of 0–8, 8–16 and 16–24 s match the pieces above, so a chapter change
    // falls on each pause's end.
    content.chapters = {{0, 8, QStringLiteral("Opening")},
                        {8, 16, QStringLiteral("Der Weg: Teil 2")},
                        {16, 24, QStringLiteral("Finale")}};
    content.tags = {{QStringLiteral("title"), QStringLiteral("The Book")},
                    {QStringLiteral("artist"), QStringLiteral("Jane Author")},
                    {QStringLiteral("album"), QStringLiteral("The Book")},
                    {QStringLiteral("genre"), QStringLiteral("Audiobook")}};
    return content;
}

} // namespace tessaly::test
