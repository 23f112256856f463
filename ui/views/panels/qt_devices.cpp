/*
 * Gives the application Qt-backed file and folder dialogs and a preview player. The dialogs are
 * the modal static QFileDialog calls. Their parent is held in a QPointer, which becomes null if
 * the widget is destroyed. The player wraps QMediaPlayer and uses the m_loading flag, so that
 * status and error signals yield at most one loaded or loadFailed per load. Errors that come after
 * loading end the playback instead.
 */
#include "ui/views/panels/qt_devices.h"

#include <QAudioOutput>
#include <QFileDialog>
#include <QMediaPlayer>

namespace tessaly::ui {

QString QtAudioFileDialog::filterText(const OpenFilesRequest& request) {
    QStringList patterns;
    // Extensions are given without a dot; for example, mp3 and wav give "Audio (*.mp3 *.wav)" when
    // the request names no filter.
    for (const QString& extension : request.extensions)
        patterns << QStringLiteral("*.") + extension;
    const QString name =
        request.filterName.isEmpty() ? QStringLiteral("Audio") : request.filterName;
    return name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QCoro::Task<QStringList> QtAudioFileDialog::openFiles(OpenFilesRequest request) {
    const QString folder = request.defaultFolder.value_or(QString());
    const QString filter = filterText(request);
    QStringList chosen;
    // Both dialog calls block until the user closes the dialog. A cancelled dialog returns an
    // empty list.
    if (request.multiple) {
        chosen = QFileDialog::getOpenFileNames(m_parent, QString(), folder, filter);
    } else {
        const QString one = QFileDialog::getOpenFileName(m_parent, QString(), folder, filter);
        if (!one.isEmpty())
            chosen << one;
    }
    co_return chosen;
}

std::optional<QString> QtDirectoryChooser::chooseDirectory(const QString& title,
                                                           const QString& startFolder) {
    // Cancelling returns an empty string, which is reported as no choice.
    const QString folder = QFileDialog::getExistingDirectory(m_parent, title, startFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this)) {
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                switch (status) {
                case QMediaPlayer::LoadedMedia:
                    // Loaded and invalid statuses count only while a load is pending, and clearing
                    // the flag keeps a later status from reporting again.
                    if (m_loading) {
                        m_loading = false;
                        emit loaded();
                    }
                    break;
                case QMediaPlayer::InvalidMedia:
                    if (m_loading) {
                        m_loading = false;
                        emit loadFailed(int(m_player->error()));
                    }
                    break;
                case QMediaPlayer::EndOfMedia:
                    // The end of media is reported whether or not a load is pending.
                    emit playbackEnded();
                    break;
                default:
                    break;
                }
            });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString&) {
                if (error == QMediaPlayer::NoError)
                    return;
                if (m_loading) {
                    m_loading = false;
                    emit loadFailed(int(error));
                } else {
                    // A failure while playing ends the preview like its end would.
                    emit playbackEnded();
                }
            });
}

QtAudioPlayer::~QtAudioPlayer() {
    // Playback is stopped before the player, a child of this object, is deleted along with it.
    m_player->stop();
}

void QtAudioPlayer::load(const QUrl& url) {
    // The flag is set before stop and setSource, so a status change raised during those calls is
    // caught by the handlers above.
    m_loading = true;
    m_player->stop();
    m_player->setSource(url);
    // A source that is already loaded (the same URL again) gives no new status.
    if (m_player->mediaStatus() == QMediaPlayer::LoadedMedia && m_loading) {
        m_loading = false;
        // The loaded signal is queued, so it arrives after load returns, in the same order as when
        // loading finishes later.
        QMetaObject::invokeMethod(this, &AudioPlayer::loaded, Qt::QueuedConnection);
    }
}

void QtAudioPlayer::play() {
    m_player->play();
}
void QtAudioPlayer::pause() {
    m_player->pause();
}
void QtAudioPlayer::seekToStart() {
    m_player->setPosition(0);
}

} // namespace tessaly::ui
