/*
 * Renders short previews inside the preview job runner and plays them through the AudioPlayer.
 * Track and cut previews first pick their segments and summed length, then go through
 * renderAndPlay; a single imported file is rendered from its start instead. Both paths hand the
 * rendered path to playRendered. playRendered loads it, waits for the player's answer, starts
 * playback and publishes the playing target through showPlaying, which emits changed. Failures are
 * tagged with the stage they came from and reported. Cancellations end silently.
 */
#include "ui/export/preview_player.h"

#include "core/failure.h"
#include "ui/engine/cancellation.h"
#include "ui/engine/deferred.h"
#include "ui/engine/job_kind_runner.h"
#include "ui/export/audio_player.h"
#include "ui/i18n/message_catalogue.h"

#include <QDateTime>

namespace tessaly::ui {

namespace {

// A Failure whose text carries the stage prefix; an inner text that already has one keeps its own
// stage.
class StagedFailure : public Failure {
public:
    StagedFailure(const QString& stage, const QString& text)
        : Failure(withPreviewStage(stage, text)) {}
};

// Renders inside the job and gives a failure its stage; a plain function so
// the renderer lives in the coroutine's parameters for the whole run.
QCoro::Task<QString> renderTrackStaged(PreviewRenderer renderer, QList<SourceSegment> segments,
                                       double length, ExecutionOptions options) {
    std::optional<QString> error;
    QString path;
    try {
        QCoro::Task<QString> rendering = renderer.renderSegments(segments, length, options);
        path = co_await rendering;
    } catch (const JobCancelledError&) {
        throw;
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    if (error)
        throw StagedFailure(QStringLiteral("render_segments"), *error);
    co_return path;
}

// Same as renderTrackStaged, but renders one whole file from second 0 and tags failures as
// render_path.
QCoro::Task<QString> renderFileStaged(PreviewRenderer renderer, QString path, double length,
                                      ExecutionOptions options) {
    std::optional<QString> error;
    QString output;
    try {
        QCoro::Task<QString> rendering = renderer.renderStretch(path, 0, length, options);
        output = co_await rendering;
    } catch (const JobCancelledError&) {
        throw;
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    if (error)
        throw StagedFailure(QStringLiteral("render_path"), *error);
    co_return output;
}

} // namespace

// For example ("render_path", "No such file") gives "[preview:render_path] No such file". A text
// already starting with "[preview:" is returned unchanged, so wrapping it again keeps the
// innermost stage.
QString withPreviewStage(const QString& stage, const QString& text) {
    if (text.startsWith(QStringLiteral("[preview:")))
        return text;
    return QStringLiteral("[preview:%1] %2").arg(stage, text);
}

PreviewPlayer::PreviewPlayer(PreviewRenderer renderer, JobKindRunner& previewRunner,
                             AudioPlayer* player, QObject* parent)
    : QObject(parent), m_renderer(std::move(renderer)), m_runner(previewRunner) {
    setPlayer(player);
}

void PreviewPlayer::setPlayer(AudioPlayer* player) {
    // Drops every connection from the old player to this object, so its playbackEnded no longer
    // stops previews.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player)
        connect(m_player, &AudioPlayer::playbackEnded, this, &PreviewPlayer::handleStopPlayback);
}

// All three fields are replaced together and changed is emitted each time, even when nothing
// differs; cutIndex defaults to empty.
void PreviewPlayer::showPlaying(std::optional<int> trackIndex, std::optional<QString> audioId,
                                std::optional<int> cutIndex) {
    m_playingTrackIndex = trackIndex;
    m_playingAudioId = std::move(audioId);
    m_playingCutIndex = cutIndex;
    emit changed();
}

QCoro::Task<void> PreviewPlayer::handleTrackPreview(PlannedTrack track, int trackIndex) {
    // Capped at kPreviewLengthSeconds; the negated test also turns away a NaN duration.
    const double length = std::min(kPreviewLengthSeconds, trackDurationSeconds(track));
    if (!(length > 0))
        co_return;
    QCoro::Task<void> previewing =
        renderAndPlay(firstSecondsOfTrack(track.sourceSegments, length), length,
                      {PreviewTarget::Type::Track, trackIndex, {}});
    co_await previewing;
}

QCoro::Task<void> PreviewPlayer::handleCutPreview(PlannedTrack previous, PlannedTrack track,
                                                  int trackIndex) {
    const QList<SourceSegment> segments = cutPreviewSegments(previous, track);
    double length = 0;
    // The length is the sum of the pieces, e.g. 3 s before the cut and 2 s after gives 5 s.
    for (const SourceSegment& segment : segments)
        length += segment.end - segment.start;
    QCoro::Task<void> previewing =
        renderAndPlay(segments, length, {PreviewTarget::Type::Cut, trackIndex, {}});
    co_await previewing;
}

QCoro::Task<void> PreviewPlayer::renderAndPlay(QList<SourceSegment> segments, double length,
                                               PreviewTarget target) {
    // Returns before taking a request number, so an empty preview does not outdate what is
    // playing.
    if (segments.isEmpty() || !(length > 0))
        co_return;
    // Numbered before rendering starts; any later request or stop makes this one stale, and
    // playRendered then skips it.
    const quint64 request = ++m_latestRequest;
    std::optional<QString> error;
    try {
        // The lambda returns the task without awaiting it, so the renderer is captured by value
        // and moved into renderTrackStaged's own parameters, where it outlives the lambda.
        const PreviewRenderer renderer = m_renderer;
        auto body = [renderer, segments, length](JobContext context) -> QCoro::Task<QString> {
            return renderTrackStaged(renderer, segments, length, context.execution);
        };
        QCoro::Task<QString> rendering = m_runner.run(body);
        const QString path = co_await rendering;
        QCoro::Task<void> playing = playRendered(path, target, request);
        co_await playing;
    } catch (const JobCancelledError&) {
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    // Errors are reported after the handler ends; a cancelled render (stop or newer request) is
    // not reported.
    if (error)
        reportFailure(LogLevel::Error, QStringLiteral("preview.errorGenerating"), *error);
}

QCoro::Task<void> PreviewPlayer::handleAudioFilePlayback(AudioFileEntry entry) {
    const quint64 request = ++m_latestRequest;
    showPlaying(std::nullopt, std::nullopt);
    // An unknown duration renders the full preview length; a known 4 s file renders 4 s.
    const double length =
        entry.duration ? std::min(kPreviewLengthSeconds, *entry.duration) : kPreviewLengthSeconds;
    std::optional<QString> error;
    try {
        const PreviewRenderer renderer = m_renderer;
        const QString path = entry.path;
        auto body = [renderer, path, length](JobContext context) -> QCoro::Task<QString> {
            return renderFileStaged(renderer, path, length, context.execution);
        };
        QCoro::Task<QString> rendering = m_runner.run(body);
        const QString rendered = co_await rendering;
        PreviewTarget target{PreviewTarget::Type::AudioFile, -1, entry.id};
        QCoro::Task<void> playing = playRendered(rendered, target, request);
        co_await playing;
    } catch (const JobCancelledError&) {
    } catch (const std::exception& failure) {
        error = failureText(failure);
    }
    if (error) {
        reportFailure(LogLevel::Error, QStringLiteral("preview.errorStartingPlayback"), *error);
        // Only the newest request clears the display, so a stale failure cannot wipe what a newer
        // request shows.
        if (isLatest(request))
            showPlaying(std::nullopt, std::nullopt);
    }
}

// Outdates every pending request and cancels the preview jobs before rewinding, so no render
// finishing later can start playback.
void PreviewPlayer::handleStopPlayback() {
    ++m_latestRequest;
    m_runner.cancelAll();
    if (m_player) {
        m_player->pause();
        m_player->seekToStart();
    }
    showPlaying(std::nullopt, std::nullopt);
}

QCoro::Task<void> PreviewPlayer::playRendered(QString path, PreviewTarget target, quint64 request) {
    // Checked before touching the player and again after building the URL, since the caller
    // awaited a render.
    if (!isLatest(request))
        co_return;
    if (!m_player)
        throw StagedFailure(QStringLiteral("playback_start"),
                            translate(QStringLiteral("preview.audioPlayerNotReady")));
    const QUrl base = QUrl::fromLocalFile(path);
    if (!base.isValid())
        throw StagedFailure(QStringLiteral("prepare_url"), base.errorString());
    if (!isLatest(request))
        co_return;
    // Cleared while loading, so the previous target is not shown as playing the new audio.
    showPlaying(std::nullopt, std::nullopt);

    // Wait for either answer of the player; the query string makes it load
    // the same path afresh.
    Deferred<std::optional<std::optional<int>>> answer;
    // Guarded so a player destroyed during the wait is noticed after the await.
    QPointer<AudioPlayer> player = m_player;
    auto ok = connect(player, &AudioPlayer::loaded, this,
                      [answer]() mutable { answer.resolve(std::nullopt); });
    auto failed = connect(player, &AudioPlayer::loadFailed, this,
                          [answer](std::optional<int> code) mutable { answer.resolve(code); });
    QUrl url = base;
    // Every render reuses the same preview file; a fresh "v=<milliseconds>" query makes the player
    // load it again instead of keeping the old audio.
    url.setQuery(QStringLiteral("v=%1").arg(QDateTime::currentMSecsSinceEpoch()));
    player->seekToStart();
    player->load(url);
    const std::optional<std::optional<int>> outcome = co_await answer;
    disconnect(ok);
    disconnect(failed);

    if (outcome) {
        // A load failure of a stale request is dropped without a report.
        if (!isLatest(request))
            co_return;
        // E.g. code 3 gives " (code 3)"; a failure without a code adds nothing.
        const QString details = *outcome ? QStringLiteral(" (code %1)").arg(**outcome) : QString();
        throw StagedFailure(QStringLiteral("playback_start"),
                            translate(QStringLiteral("preview.audioDecodeLoadFailed"),
                                      {{QStringLiteral("details"), details}}));
    }
    if (!isLatest(request) || !player)
        co_return;
    player->play();
    // Checked again before updating the display, so a stale request never marks itself as playing.
    if (!isLatest(request))
        co_return;
    // Track shows a track index, Cut shows the index as the cut, and AudioFile shows the file's
    // id.
    if (target.type == PreviewTarget::Type::Track)
        showPlaying(target.trackIndex, std::nullopt);
    else if (target.type == PreviewTarget::Type::Cut)
        showPlaying(std::nullopt, std::nullopt, target.trackIndex);
    else
        showPlaying(std::nullopt, target.audioFileId);
}

} // namespace tessaly::ui
