#include "ui/export/export_naming.h"

#include <QRegularExpression>
#include <QStringList>

namespace tessaly::ui {

namespace {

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

bool isReserved(const QString& name) {
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// Cuts at `count` code units from the front (or the back) without leaving half
// of a surrogate pair behind: a lone surrogate is not a valid name.
QString headUnits(const QString& text, qsizetype count) {
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}

QString tailUnits(const QString& text, qsizetype count) {
    const qsizetype from = text.size() - count;
    if (count > 0 && from > 0 && text.at(from).isLowSurrogate())
        --count;
    return text.right(count);
}

} // namespace

QString sanitizeName(const QString& text, int limit) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString untitled = QStringLiteral("untitled");

    QString name = text;
    name.replace(separators, QStringLiteral(" "));
    name.remove(u'.');
    name.removeIf(isForbidden);
    name.replace(whiteSpace, QStringLiteral(" "));
    name = name.trimmed();
    if (isReserved(name))
        name += u'_';
    if (name.isEmpty())
        name = untitled;
    if (name.size() > limit) {
        const qsizetype head = (limit + 1) / 2;
        name = (headUnits(name, head) + tailUnits(name, limit - head)).trimmed();
        if (name.isEmpty())
            name = untitled.left(limit);
    }
    return name;
}

OutputFile outputFilePath(const QString& titleFolder, const QString& trackTitle,
                          const QString& extension) {
    const QString base = sanitizeName(trackTitle, kNameLengthLimit - int(extension.size() + 1));
    const QString fileName = base + u'.' + extension;
    return {fileName, joinPath(titleFolder, fileName)};
}

QString lastPathComponent(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString directoryOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return path.left(1);
    return path.left(slash);
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace tessaly::ui
