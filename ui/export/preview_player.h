#pragma once

#include "ui/export/preview_render.h"
#include "ui/sources/audio_file_entry.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace tessaly::ui {

class AudioPlayer;
class JobKindRunner;

// What is shown as playing: a planned track or an imported file.
struct PreviewTarget {
    enum class Type { Track, AudioFile, Cut } type = Type::Track;
    int trackIndex = -1;
    QString audioFileId;
};

// Renders short previews and plays them. A request counter decides which
// request may still touch the player: every request and every stop outdates
// the ones before it.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    PreviewPlayer(PreviewRenderer renderer, JobKindRunner& previewRunner, AudioPlayer* player,
                  QObject* parent = nullptr);

    QCoro::Task<void> handleTrackPreview(PlannedTrack track, int trackIndex);
    QCoro::Task<void> handleAudioFilePlayback(AudioFileEntry entry);
    // Plays across the cut before `track`: the end of `previous`, then the
    // start of `track`.
    QCoro::Task<void> handleCutPreview(PlannedTrack previous, PlannedTrack track, int trackIndex);
    void handleStopPlayback();

    std::optional<int> playingTrackIndex() const { return m_playingTrackIndex; }
    std::optional<QString> playingAudioId() const { return m_playingAudioId; }
    // The track whose cut (its start) is being heard.
    std::optional<int> playingCutIndex() const { return m_playingCutIndex; }

    void setPlayer(AudioPlayer* player);

signals:
    void changed();

private:
    QCoro::Task<void> playRendered(QString path, PreviewTarget target, quint64 request);
    bool isLatest(quint64 request) const { return request == m_latestRequest; }
    void showPlaying(std::optional<int> trackIndex, std::optional<QString> audioId,
                     std::optional<int> cutIndex = std::nullopt);
    QCoro::Task<void> renderAndPlay(QList<SourceSegment> segments, double length,
                                    PreviewTarget target);

    PreviewRenderer m_renderer;
    JobKindRunner& m_runner;
    QPointer<AudioPlayer> m_player;
    quint64 m_latestRequest = 0;
    std::optional<int> m_playingTrackIndex;
    std::optional<QString> m_playingAudioId;
    std::optional<int> m_playingCutIndex;
};

// "[preview:<stage>] <text>", unless the text already carries a stage.
QString withPreviewStage(const QString& stage, const QString& text);

} // namespace tessaly::ui
