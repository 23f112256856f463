#pragma once

#include <QFrame>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace tessaly::ui {

class ChoiceBox;

class TrackLengthControl;
class Workspace;

// The card across the top of the window: title, target track length, format
// and encoding, and the help button. Its controls wrap onto further lines
// when the window is narrow.
class Toolbar : public QFrame {
    Q_OBJECT
public:
    explicit Toolbar(Workspace& workspace, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    TrackLengthControl* trackLength() const { return m_trackLength; }
    ChoiceBox* formatBox() const { return m_format; }
    ChoiceBox* presetBox() const { return m_preset; }
    QToolButton* helpButton() const { return m_help; }

signals:
    void helpRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // The theme's palette arrives here: repaint the drawn icons in its colours.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showTitleState();
    QStringList importedPaths() const;

    Workspace& m_workspace;
    QLineEdit* m_title;
    TrackLengthControl* m_trackLength;
    ChoiceBox* m_format;
    ChoiceBox* m_preset;
    QToolButton* m_help;
    bool m_refreshing = false;
};

} // namespace tessaly::ui
