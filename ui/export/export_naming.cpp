/*
 * Turns titles into names that can be used as file names within a byte limit, and builds track
 * output paths from them. The path helpers accept both slash and backslash as separators.
 * sanitizeName does the cleaning. keepEnds shortens an overlong name from the middle, and
 * outputFilePath reserves room for the extension.
 */
#include "ui/export/export_naming.h"

#include <QRegularExpression>
#include <QStringList>

namespace tessaly::ui {

namespace {

// Control characters and DEL are forbidden, as are the listed punctuation characters.
bool isForbidden(QChar c) {
    const char16_t u = c.unicode();
    if (u <= 0x1F || u == 0x7F)
        return true;
    switch (u) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        return false;
    }
}

// Only a whole-name match counts, in any case. "Com3" becomes "Com3_", while "con x" is left
// unchanged.
bool isReserved(const QString& name) {
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// UTF-8 length from the code point range; for example, U+00E9 takes 2 bytes.
int utf8Bytes(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Keeps the first `headBytes` and the last `tailBytes` bytes of the text's
// UTF-8 form, never cutting inside a character.
QString keepEnds(const QString& text, int headBytes, int tailBytes) {
    // With "abcdefghijklmn", 5 head bytes and 5 tail bytes, head stops at 5 and tail at 9, giving
    // "abcdejklmn". No separator is inserted between the two ends.
    const QList<uint> points = text.toUcs4();
    qsizetype head = 0;
    for (int used = 0; head < points.size(); ++head) {
        used += utf8Bytes(points[head]);
        if (used > headBytes)
            break;
    }
    qsizetype tail = points.size();
    for (int used = 0; tail > head; --tail) {
        used += utf8Bytes(points[tail - 1]);
        if (used > tailBytes)
            break;
    }
    QList<uint> kept = points.mid(0, head);
    kept += points.mid(tail);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

} // namespace

QString sanitizeName(const QString& text, int limit) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString untitled = QStringLiteral("untitled");

    QString name = text;
    // Separators become spaces before the forbidden characters are removed, so "AC/DC" becomes "AC
    // DC" rather than "ACDC".
    name.replace(separators, QStringLiteral(" "));
    // Every dot is removed, so "Vol. 2" becomes "Vol 2".
    name.remove(u'.');
    name.removeIf(isForbidden);
    name.replace(whiteSpace, QStringLiteral(" "));
    name = name.trimmed();
    if (isReserved(name))
        name += u'_';
    if (name.isEmpty())
        name = untitled;
    // The limit counts UTF-8 bytes, and an odd limit gives the head the extra byte: 7 gives 4 head
    // bytes and 3 tail bytes.
    if (name.toUtf8().size() > limit) {
        const int head = (limit + 1) / 2;
        name = keepEnds(name, head, limit - head).trimmed();
        // If only white space was kept, the name becomes "untitled", cut to the limit.
        if (name.isEmpty())
            name = untitled.left(limit);
    }
    return name;
}

OutputFile outputFilePath(const QString& titleFolder, const QString& trackTitle,
                          const QString& extension) {
    // The dot and the extension are subtracted from the limit, so the whole file name fits.
    const QString base = sanitizeName(trackTitle, kNameLengthLimit - int(extension.size() + 1));
    const QString fileName = base + u'.' + extension;
    return {fileName, joinPath(titleFolder, fileName)};
}

QString lastPathComponent(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Empty parts are skipped, so a trailing separator is ignored: "/a/b/" gives "b".
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// "/x" gives "/", "C:\a\b.mp3" gives "C:\a", and a bare name gives an empty string.
QString directoryOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return path.left(1);
    return path.left(slash);
}

// An empty folder yields the name alone. An existing trailing separator is not doubled.
QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace tessaly::ui
