#pragma once

#include "ui/views/turn_coalescer.h"

#include "ui/views/list_panel.h"
#include "ui/views/panels/boundary_mode_box.h"
#include "ui/views/panels/panel_texts.h"

#include <QAbstractListModel>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace tessaly::ui {

class Workspace;

// The ids of a track row's cut buttons.
inline constexpr const char* kMoveCutEarlier = "cutEarlier";
inline constexpr const char* kHearCut = "cutPreview";
inline constexpr const char* kMoveCutLater = "cutLater";

// The planned tracks as list rows: title, where the track comes from, preview
// state, and the buttons of the cut before it.
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TrackListModel(Workspace& workspace, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void refresh();

private:
    TrackRowTexts rowTexts(int row) const;
    QVariantList cutActions(int row) const;

    Workspace& m_workspace;
    int m_count = 0;
    bool m_cutsMovable = false; // no export runs and one could start
};

// The right panel: the planned tracks with previews, the Export button, and
// in the footer the track-number position and the file-boundary mode.
class TrackPanel : public ListPanel {
    Q_OBJECT
public:
    explicit TrackPanel(Workspace& workspace, QWidget* parent = nullptr);

    QPushButton* exportButton() const { return m_export; }
    QString headingText() const;
    bool isSpinnerVisible() const;
    QPushButton* numberBeforeButton() const { return m_before; }
    QPushButton* numberAfterButton() const { return m_after; }
    BoundaryModeBox* boundaryBox() const { return m_boundary; }
    TrackListModel* model() const { return m_model; }

    // Whether Export can be pressed now (the button's state).
    bool exportAllowed() const;
    QPushButton* undoMovesButton() const { return m_undoMoves; }
    // Moves or hears the cut before track `row` (kMoveCutEarlier, kHearCut,
    // kMoveCutLater); the keys Alt+Left, Alt+C and Alt+Right do the same for
    // the current row.
    void runCutAction(int row, const QString& action);

signals:
    void exportRequested();

protected:
    // The theme's palette arrives here: repaint the drawn icons in its colours.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void styleSegments();
    int currentTrackRow() const;

    Workspace& m_workspace;
    TrackListModel* m_model;
    // Job changes come twice per job and in bursts: taken once per turn.
    TurnCoalescer m_jobChanges{this, [this] { refresh(); }};
    QFrame* m_segments = nullptr;
    int m_segmentMode = -1;
    QWidget* m_spinner = nullptr;
    QLabel* m_heading = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_undoMoves = nullptr;
    QPushButton* m_before = nullptr;
    QPushButton* m_after = nullptr;
    QButtonGroup* m_position = nullptr;
    BoundaryModeBox* m_boundary = nullptr;
};

} // namespace tessaly::ui
