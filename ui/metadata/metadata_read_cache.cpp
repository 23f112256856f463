#include "ui/metadata/metadata_read_cache.h"

#include "core/failure.h"
#include "ui/metadata/metadata_commands.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace tessaly::ui {

// The outcome of one read; later requests await `finished` while it runs.
struct MetadataReadCache::Outcome {
    std::optional<AudioMetadataDescriptor> descriptor;
    QString error;
    QPromise<void> promise;
    QFuture<void> finished;
};

MetadataReadCache::MetadataReadCache() : m_reader(&readAudioMetadata) {}

MetadataReadCache::MetadataReadCache(Reader reader) : m_reader(std::move(reader)) {}

QCoro::Task<AudioMetadataDescriptor> MetadataReadCache::read(QString path) {
    std::shared_ptr<Outcome> outcome = m_outcomes.value(path);
    if (!outcome) {
        outcome = std::make_shared<Outcome>();
        outcome->finished = outcome->promise.future();
        outcome->promise.start();
        m_outcomes.insert(path, outcome);
        std::optional<QString> error;
        try {
            auto task = m_reader(path);
            // Into a named local first: g++ 12 mishandles a temporary with a
            // destructor in the same expression as co_await.
            AudioMetadataDescriptor descriptor = co_await task;
            outcome->descriptor = std::move(descriptor);
        } catch (const std::exception& failure) {
            error = failureText(failure);
        }
        outcome->error = error.value_or(QString());
        outcome->promise.finish();
    } else if (!outcome->finished.isFinished()) {
        QFuture<void> finished = outcome->finished;
        co_await finished;
    }
    if (!outcome->descriptor)
        throw Failure(outcome->error);
    AudioMetadataDescriptor result = *outcome->descriptor;
    co_return result;
}

} // namespace tessaly::ui
