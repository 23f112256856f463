#pragma once

#include "ui/export/audio_player.h"
#include "ui/export/export_folders.h"
#include "ui/sources/audio_file_dialog.h"

#include <QPointer>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;

namespace tessaly::ui {

// The import dialog: the system's file dialog, several files at once, with the
// "Audio" filter and the remembered folder.
class QtAudioFileDialog final : public AudioFileDialog {
public:
    explicit QtAudioFileDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override;

    // "Audio (*.mp3 *.wav ...)" for the request's extensions.
    static QString filterText(const OpenFilesRequest& request);

private:
    QPointer<QWidget> m_parent;
};

// The export folder dialog.
class QtDirectoryChooser final : public DirectoryChooser {
public:
    explicit QtDirectoryChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    std::optional<QString> chooseDirectory(const QString& title,
                                           const QString& startFolder) override;

private:
    QPointer<QWidget> m_parent;
};

// The sound output of the previews, through Qt Multimedia.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    void load(const QUrl& url) override;
    void play() override;
    void pause() override;
    void seekToStart() override;

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    bool m_loading = false;
};

} // namespace tessaly::ui
