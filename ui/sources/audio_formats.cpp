/*
 * Maps audio file names to format names through a fixed extension table, and sorts, filters and
 * titles the paths an import receives. Format lookup reads only the text after the last dot of the
 * last path component. The split and title helpers build on that lookup and on fileNameOf.
 */
#include "ui/sources/audio_formats.h"

#include "ui/sources/audio_file_entry.h"

#include "core/log.h"
#include "ui/i18n/message_catalogue.h"

#include <QFileInfo>

namespace tessaly::ui {

const QList<AudioExtension>& audioExtensionTable() {
    // Several extensions share one format, as aif and aifc map to aiff and m4b maps to m4a; the
    // list order is the dialog's filter order.
    static const QList<AudioExtension> table{
        {QStringLiteral("mp3"), QStringLiteral("mp3")},
        {QStringLiteral("ogg"), QStringLiteral("ogg")},
        {QStringLiteral("wav"), QStringLiteral("wav")},
        {QStringLiteral("flac"), QStringLiteral("flac")},
        {QStringLiteral("aiff"), QStringLiteral("aiff")},
        {QStringLiteral("aif"), QStringLiteral("aiff")},
        {QStringLiteral("aifc"), QStringLiteral("aiff")},
        {QStringLiteral("opus"), QStringLiteral("opus")},
        {QStringLiteral("m4a"), QStringLiteral("m4a")},
        {QStringLiteral("m4b"), QStringLiteral("m4a")},
        {QStringLiteral("aac"), QStringLiteral("aac")},
    };
    return table;
}

std::optional<QString> audioFormatOfPath(const QString& path) {
    const QString name = fileNameOf(path);
    // A dot in a folder name is ignored because the name was cut at the last slash:
    // "archive.tar.mp3" yields "mp3", and a name without a dot has no format.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const QString extension = name.mid(dot + 1).trimmed().toLower();
    for (const auto& entry : audioExtensionTable()) {
        if (entry.extension == extension)
            return entry.format;
    }
    return std::nullopt;
}

SplitAudioPaths splitAudioPaths(const QStringList& paths) {
    SplitAudioPaths result;
    for (const QString& raw : paths) {
        const QString path = raw.trimmed();
        if (path.isEmpty())
            continue;
        if (audioFormatOfPath(path))
            result.supported << path;
        else
            result.unsupported << path;
    }
    return result;
}

QStringList withoutUnreadableNames(const QStringList& paths) {
    QStringList kept;
    for (const QString& path : paths) {
        // A path is dropped only when it contains U+FFFD and no file exists at the trimmed path,
        // so a real file whose name holds that character is kept.
        if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path.trimmed())) {
            logging::warn(translate(QStringLiteral("audioLibrary.nameNotUtf8"),
                                    {{QStringLiteral("path"), path.trimmed()}}));
            continue;
        }
        kept << path;
    }
    return kept;
}

QString importedTitleFromPath(const QString& path) {
    QString name = fileNameOf(path.trimmed());
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    name.replace(u'_', u' ').replace(u'.', u' ');
    return name.trimmed();
}

} // namespace tessaly::ui
