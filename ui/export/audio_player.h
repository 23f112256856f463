#pragma once

#include <QObject>
#include <QUrl>
#include <optional>

namespace tessaly::ui {

// The one audio output of the window. The real one wraps Qt Multimedia; tests
// give a stand-in, since no sound device is needed to check the logic.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts loading; answers with loaded() or loadFailed().
    virtual void load(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToStart() = 0;

signals:
    void loaded();
    // `code` is the player's numeric error code when it gives one.
    void loadFailed(std::optional<int> code);
    void playbackEnded();
};

} // namespace tessaly::ui
