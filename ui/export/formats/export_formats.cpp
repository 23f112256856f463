#include "ui/export/formats/export_formats.h"

#include "core/failure.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/sources/audio_file_entry.h"
#include "ui/sources/audio_formats.h"

#include <QHash>

namespace tessaly::ui {

const QList<ExportFormat>& exportFormats() {
    static const QList<ExportFormat> formats = {
        {"mp3",
         "app.exportFormats.mp3",
         "mp3",
         true,
         {"keep_source", "vbr_small", "vbr_standard", "vbr_high", "cbr_64", "cbr_128", "cbr_192"},
         "vbr_standard",
         keepSourcePresetId},
        {"wav",
         "app.exportFormats.wav",
         "wav",
         true,
         {"keep_source", "pcm_16", "pcm_24", "float_32"},
         "pcm_16",
         keepSourcePresetId},
        {"flac", "app.exportFormats.flac", "flac", true, {"lossless"}, "lossless", std::nullopt},
        {"aiff",
         "app.exportFormats.aiff",
         "aiff",
         false,
         {"keep_source", "pcm_16", "pcm_24", "float_32"},
         "pcm_16",
         keepSourcePresetId},
        {"opus",
         "app.exportFormats.opus",
         "opus",
         true,
         {"keep_source", "opus_48", "opus_64", "opus_96", "opus_128"},
         "opus_96",
         keepSourcePresetId},
        // The whole book in one file with chapters; AAC is always encoded, so
        // there is no "Same as source".
        {"m4b",
         "app.exportFormats.m4b",
         "m4b",
         true,
         {"aac_64", "aac_96", "aac_128"},
         "aac_64",
         std::nullopt},
    };
    return formats;
}

const QList<EncodingPreset>& encodingPresets() {
    static const QList<EncodingPreset> presets = {
        {"keep_source", "keepSource"}, {"vbr_small", "vbrSmall"}, {"vbr_standard", "vbrStandard"},
        {"vbr_high", "vbrHigh"},       {"cbr_64", "cbr64"},       {"cbr_128", "cbr128"},
        {"cbr_192", "cbr192"},         {"pcm_16", "wavPcm16"},    {"pcm_24", "wavPcm24"},
        {"float_32", "wavFloat32"},    {"lossless", "lossless"},  {"opus_48", "opus48"},
        {"opus_64", "opus64"},         {"opus_96", "opus96"},     {"opus_128", "opus128"},
        {"aac_64", "aac64"},           {"aac_96", "aac96"},       {"aac_128", "aac128"},
    };
    return presets;
}

const ExportFormat* findExportFormat(const QString& formatId) {
    for (const ExportFormat& format : exportFormats())
        if (format.id == formatId)
            return &format;
    return nullptr;
}

const ExportFormat& exportFormat(const QString& formatId) {
    if (const ExportFormat* format = findExportFormat(formatId))
        return *format;
    throw Failure(QStringLiteral("Unsupported audio export format: ") + formatId);
}

const EncodingPreset* findEncodingPreset(const QString& presetId) {
    for (const EncodingPreset& preset : encodingPresets())
        if (preset.id == presetId)
            return &preset;
    return nullptr;
}

QStringList visibleExportFormatIds() {
    QStringList ids;
    for (const ExportFormat& format : exportFormats())
        if (format.visible)
            ids.append(format.id);
    return ids;
}

QString exportFormatLabel(const QString& formatId) {
    return translate(exportFormat(formatId).labelKey);
}

QString encodingPresetLabel(const QString& presetId) {
    const EncodingPreset* preset = findEncodingPreset(presetId);
    return preset ? translate(preset->labelKey()) : presetId;
}

QString encodingPresetDescription(const QString& presetId) {
    const EncodingPreset* preset = findEncodingPreset(presetId);
    return preset ? translate(preset->descriptionKey()) : QString();
}

std::optional<QString> sourceFormatOf(const QString& path) {
    return audioFormatOfPath(path);
}

QStringList offeredPresets(const QString& formatId, const QStringList& importedPaths) {
    const ExportFormat& format = exportFormat(formatId);
    bool allMatch = !importedPaths.isEmpty();
    for (const QString& path : importedPaths) {
        if (sourceFormatOf(path) != format.id) {
            allMatch = false;
            break;
        }
    }
    QStringList offered;
    for (const QString& preset : format.presets)
        if (preset != keepSourcePresetId || (allMatch && format.keepSourcePreset))
            offered.append(preset);
    return offered;
}

bool isOfferedChoice(const ExportChoice& choice, const QStringList& importedPaths) {
    return findExportFormat(choice.format) &&
           offeredPresets(choice.format, importedPaths).contains(choice.encodingPreset);
}

ExportChoice normalizeExportChoice(const ExportChoice& choice, const QStringList& importedPaths) {
    if (isOfferedChoice(choice, importedPaths))
        return choice;
    return {choice.format, exportFormat(choice.format).fallbackPreset};
}

// Picking a format preselects "Same as source" whenever it is offered: a user
// who picks the format their files already have most likely wants no further
// quality loss, and single-segment tracks can then be copied without encoding.
ExportChoice startingExportChoice(const QString& formatId, const QStringList& importedPaths) {
    const ExportFormat& format = exportFormat(formatId);
    if (format.keepSourcePreset &&
        offeredPresets(formatId, importedPaths).contains(keepSourcePresetId))
        return {formatId, *format.keepSourcePreset};
    return {formatId, format.fallbackPreset};
}

// The first imported file keeps its own format with "Same as source" (FLAC:
// lossless). Sources without a visible format of their own map to the nearest
// visible one: AIFF (uncompressed PCM) to FLAC, which keeps integer PCM of any
// depth without loss; OGG (lossy Vorbis in an Ogg container) to Opus at its
// recommended speech bitrate, also in an Ogg container; AAC (M4A/M4B
// audiobooks and raw AAC) to MP3, which every player of audiobook tracks
// plays. No output format is AAC, so "Same as source" is never offered there.
ExportChoice exportChoiceForImportedFile(const QString& path) {
    const std::optional<QString> source = sourceFormatOf(path);
    if (!source)
        throw Failure(QStringLiteral("No export format matches the file type of ") + path);
    if (*source == u"aiff")
        return {"flac", "lossless"};
    if (*source == u"ogg")
        return {"opus", exportFormat("opus").fallbackPreset};
    if (*source == u"m4a" || *source == u"aac")
        return {"mp3", exportFormat("mp3").fallbackPreset};
    return startingExportChoice(*source, {path});
}

bool isBookFormat(const QString& formatId) {
    return formatId == u"m4b";
}

QString fileExtensionOf(const QString& formatId) {
    return exportFormat(formatId).fileExtension;
}

} // namespace tessaly::ui
