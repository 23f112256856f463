/*
 * Builds the FFmpeg arguments for a keep-source copy of one segment. WAV or AIFF targets with a
 * probe get an exact PCM copy in the probed stream's codec. Every other case takes the packet
 * copy: other formats, no probe, a failed probe, or no codec from pcmCodecKeeping.
 */
#include "ui/export/keep_source_copy.h"

#include "ui/engine/cancellation.h"
#include "ui/export/export_arguments.h"

namespace tessaly::ui {

QCoro::Task<QStringList> keepSourceCopyArguments(SourceSegment segment, QString formatId,
                                                 QStringList metadataArgs, QString outputPath,
                                                 SourceStreamProbe probe) {
    if ((formatId == u"wav" || formatId == u"aiff") && probe) {
        std::optional<StreamInfo> stream;
        try {
            auto probing = probe(segment.inputPath);
            stream = co_await probing;
        } catch (const JobCancelledError&) {
            throw;
        } catch (const std::exception&) {
            stream.reset(); // the packet copy below reports what is wrong
        }
        if (const auto codec = stream ? pcmCodecKeeping(*stream, formatId) : std::nullopt)
            co_return exactPcmCopyArguments(segment, formatId, *codec, metadataArgs, outputPath);
    }
    co_return streamCopyArguments(segment, formatId, metadataArgs, outputPath);
}

} // namespace tessaly::ui
