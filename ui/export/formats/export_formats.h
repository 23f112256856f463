#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaly::ui {

// One output format of the format selector. `presets` are ordered ids of
// EncodingPreset; FLAC has no keep-source preset.
struct ExportFormat {
    QString id;            // "mp3", "wav", "flac", "aiff", "opus", "m4b"
    QString labelKey;      // catalogue key of the label
    QString fileExtension; // without the dot
    bool visible = true;   // offered by the format selector
    QStringList presets;
    QString fallbackPreset;
    std::optional<QString> keepSourcePreset;
};

// One encoding preset; `key` names its label and description in the catalogue.
struct EncodingPreset {
    QString id;  // "keep_source", "vbr_standard", "pcm_16", ...
    QString key; // "keepSource", "vbrStandard", "wavPcm16", ...
    QString labelKey() const { return QStringLiteral("app.encodingPresets.") + key; }
    QString descriptionKey() const {
        return QStringLiteral("app.encodingPresetDescriptions.") + key;
    }
};

// The user's pair of format and preset.
struct ExportChoice {
    QString format;
    QString encodingPreset;
    bool operator==(const ExportChoice&) const = default;
};

inline const QString keepSourcePresetId = QStringLiteral("keep_source");

// Every format in selector order (AIFF included, though hidden).
const QList<ExportFormat>& exportFormats();
// Every preset.
const QList<EncodingPreset>& encodingPresets();

const ExportFormat* findExportFormat(const QString& formatId);
// Like findExportFormat, but an unknown id fails with
// "Unsupported audio export format: {id}".
const ExportFormat& exportFormat(const QString& formatId);
const EncodingPreset* findEncodingPreset(const QString& presetId);

// Ids of the formats the selector lists, in order.
QStringList visibleExportFormatIds();

// Label and description texts in the active language.
QString exportFormatLabel(const QString& formatId);
QString encodingPresetLabel(const QString& presetId);
QString encodingPresetDescription(const QString& presetId);

// The source format of an imported file from its extension: mp3, ogg, wav,
// flac, aiff (also for aif and aifc), opus, m4a (also for m4b) or aac; none
// for anything else.
std::optional<QString> sourceFormatOf(const QString& path);

// The format's presets in order; "keep_source" only when there are imported
// files and every one of them has this format as its source format.
QStringList offeredPresets(const QString& formatId, const QStringList& importedPaths);

bool isOfferedChoice(const ExportChoice& choice, const QStringList& importedPaths);

// The choice itself when offered for these files, else its format's fallback.
ExportChoice normalizeExportChoice(const ExportChoice& choice, const QStringList& importedPaths);

// The choice that picking a format in the selector starts with.
ExportChoice startingExportChoice(const QString& formatId, const QStringList& importedPaths);

// The choice derived from the first file imported into an empty list.
ExportChoice exportChoiceForImportedFile(const QString& path);

QString fileExtensionOf(const QString& formatId);

// Formats that write the whole timeline into one file with a chapter per
// track ("m4b") rather than one file per track.
bool isBookFormat(const QString& formatId);

} // namespace tessaly::ui
