#pragma once


#include "ui/views/list_panel.h"

#include <QAbstractListModel>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace tessaly::ui {

class Workspace;

// The rows of the audio file list: one per imported file, in timeline order,
// with the list row roles (texts, failure mark, spinner, playing state).
class AudioListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AudioListModel(Workspace& workspace, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Re-reads the workspace: a changed order or count resets the rows,
    // otherwise only their contents are refreshed.
    void refresh();

private:
    Workspace& m_workspace;
    QStringList m_ids;
};

// One pause-detection slider of the footer: label on the left, value on the
// right, the track below. Dragging reports drafts; releasing (or a key or
// click on the track) commits.
class PauseSlider : public QWidget {
    Q_OBJECT
public:
    // The slider works in whole steps: value = steps × stepSize.
    PauseSlider(const QString& label, double minimum, double maximum, double stepSize,
                QString valueKey, QWidget* parent = nullptr);

    void setShownValue(double value);
    double shownValue() const;
    QSlider* slider() const { return m_slider; }
    QString valueText() const;

signals:
    void draftChanged(double value);
    void committed(double value);

private:
    double valueAt(int position) const;

    QSlider* m_slider;
    QLabel* m_value;
    double m_minimum;
    double m_step;
    QString m_valueKey; // catalogue text with {{value}}
    bool m_updating = false;
};

// The left panel: the imported files with their analysis, Import and clear in
// the header, the drop target, drag reordering, and the two pause-detection
// sliders in the footer.
class AudioListPanel : public ListPanel {
    Q_OBJECT
public:
    explicit AudioListPanel(Workspace& workspace, QWidget* parent = nullptr);

    QPushButton* importButton() const { return m_import; }
    QToolButton* clearButton() const { return m_clear; }
    QString headingText() const;
    AudioListModel* model() const { return m_model; }
    PauseSlider* thresholdSlider() const { return m_threshold; }
    PauseSlider* minimumSilenceSlider() const { return m_minimumSilence; }

    // The drop target in the coordinates of the panel's window.
    QRectF dropAreaInWindow() const;

signals:
    void importRequested();

protected:
    // The theme's palette arrives here: repaint the drawn icons in its colours.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void onPlay(int row);
    void setTrashIcon();

    Workspace& m_workspace;
    AudioListModel* m_model;
    QPushButton* m_import = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_heading = nullptr;
    PauseSlider* m_threshold = nullptr;
    PauseSlider* m_minimumSilence = nullptr;
};

} // namespace tessaly::ui
