#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;
class QAbstractItemModel;

namespace tessaly::ui {

class RowListView;

// The list panel frame shared by the audio file list and the track list: a
// card that fills its column with a header, the list body and a footer. The
// body is a bordered, rounded, scrolling box in the muted surface colour; it
// can be a drop target with an overlay drawn over it.
class ListPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBodyPadding = 8;
    static constexpr int kFooterHeight = 44;

    explicit ListPanel(QWidget* parent = nullptr);

    // Each setter takes ownership and replaces the previous widget.
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    // The list's name for assistive technology (not shown).
    void setListLabel(const QString& label);
    QString listLabel() const;
    void setModel(QAbstractItemModel* model);

    RowListView* list() const { return m_list; }
    QFrame* body() const { return m_body; }
    QWidget* header() const { return m_header; }
    QWidget* footer() const { return m_footer; }

    // Marks the body as the window's drop target ("audioDropTarget" property).
    void setDropTarget(bool target);
    bool isDropTarget() const;
    // The dashed overlay over the body with its centred hint; it lets pointer
    // events pass.
    void setDropOverlay(bool visible, const QString& hint = {});
    bool isDropOverlayVisible() const;

private:
    QVBoxLayout* m_layout;
    QWidget* m_header = nullptr;
    QWidget* m_footer = nullptr;
    QFrame* m_body;
    RowListView* m_list;
    class DropOverlay* m_overlay;
};

// A header row: a heading on one side, controls on the other (for panels that
// need nothing special).
QWidget* makePanelHeader(QLabel* heading, QWidget* parent);

} // namespace tessaly::ui
