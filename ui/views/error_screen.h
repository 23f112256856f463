#pragma once

#include <QWidget>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;

namespace tessaly::ui {

// What replaces the frame after a rendering failure: "App crashed", the
// failure's message and "Reload app".
class ErrorScreen : public QWidget {
    Q_OBJECT
public:
    ErrorScreen(const QString& message, QWidget* parent = nullptr);

    QString message() const;
    QPushButton* reloadButton() const { return m_reload; }

signals:
    void reloadRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_message = nullptr;
    QPushButton* m_reload = nullptr;
};

// The message an error screen shows: the failure's text, trimmed, when it is
// not blank; otherwise the generic text.
QString errorScreenMessage(const std::exception* error);

// The log line of a rendering failure: the heading text, the message and the
// component trail on the next line, then the failure itself.
QString unhandledUiErrorLine(const std::exception* error, const QString& trail);

// The chain of widgets from `origin` up to (not including) `top`, innermost
// first ("TrackPanel < QSplitter < MainFrame").
QString componentTrail(const QWidget* origin, const QWidget* top = nullptr);

// Runs a piece of frame rendering (a paint or a rebuild of a panel). A failure
// is handed to the window's error boundary instead of leaving Qt's event
// handler. Returns false when it failed.
bool guardRender(QWidget* origin, const std::function<void()>& render);

} // namespace tessaly::ui
