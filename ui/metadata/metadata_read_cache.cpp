#include "ui/metadata/metadata_read_cache.h"

#include "core/command_bridge.h"
#include "core/failure.h"

#include <QCoroFuture>
#include <QFuture>
#include <QJsonObject>
#include <QPromise>

namespace tessaly::ui {

// The outcome of one read; later requests await `finished` while it runs.
struct MetadataReadCache::Outcome {
    std::optional<AudioMetadataDescriptor> descriptor;
    QString error;
    QPromise<void> promise;
    QFuture<void> finished;
};

QCoro::Task<AudioMetadataDescriptor> readAudioMetadata(QString path) {
    CommandBridge* bridge = CommandBridge::current();
    if (!bridge)
        throw Failure(QStringLiteral("The backend is not available."));
    QJsonObject args;
    args.insert(QStringLiteral("path"), path);
    const QString name = QStringLiteral("read_audio_metadata");
    auto task = bridge->invoke(name, args);
    const QJsonValue value = co_await task;
    co_return AudioMetadataDescriptor::fromJson(value.toObject());
}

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
