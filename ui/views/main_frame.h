#pragma once

#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QVBoxLayout;

namespace tessaly::ui {

class NotificationArea;

// The window's frame for one run of the UI layer: the gradient background, the
// work area (toolbar above two columns, one column below the medium
// breakpoint), the inspector under the work area, the notification area at the
// top end side and the modal overlays. Panels plug into its slots; a slot
// without a panel shows an empty placeholder.
class MainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMediumBreakpoint = 768;

    explicit MainFrame(QWidget* parent = nullptr);

    // Each setter takes ownership and replaces the slot's previous widget.
    void setToolbar(QWidget* toolbar);
    void setAudioPanel(QWidget* panel);
    void setTrackPanel(QWidget* panel);
    void setInspector(QWidget* inspector);
    // A widget that takes part in the frame without being seen (the audio element).
    void addHiddenWidget(QWidget* widget);
    // A modal layer drawn above the frame and kept at its full size; it shows
    // and hides itself (splash, blocking overlay, help dialog).
    void addOverlay(QWidget* overlay);

    QWidget* toolbar() const { return m_toolbar; }
    QWidget* audioPanel() const { return m_audioPanel; }
    QWidget* trackPanel() const { return m_trackPanel; }
    QWidget* inspector() const { return m_inspector; }
    NotificationArea* notifications() const { return m_notifications; }

    // The inspector starts hidden; hiding keeps its content.
    bool isInspectorOpen() const { return m_inspectorOpen; }
    void setInspectorOpen(bool open);
    void toggleInspector() { setInspectorOpen(!m_inspectorOpen); }

    // True from the medium breakpoint on: two columns, wider padding.
    bool isMedium() const { return m_medium; }
    // Whether the columns currently sit side by side.
    bool hasTwoColumns() const;

signals:
    void breakpointChanged(bool medium);
    void inspectorOpenChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* replaceSlot(QPointer<QWidget>& slot, QWidget* widget, QBoxLayout* layout, int index,
                         int stretch);
    void applyBreakpoint(bool force);
    void placeLayers();

    QVBoxLayout* m_root = nullptr;
    QWidget* m_workArea = nullptr;
    QVBoxLayout* m_workLayout = nullptr;
    QBoxLayout* m_columns = nullptr;
    QPointer<QWidget> m_toolbar;
    QPointer<QWidget> m_audioPanel;
    QPointer<QWidget> m_trackPanel;
    QPointer<QWidget> m_inspector;
    QList<QPointer<QWidget>> m_overlays;
    NotificationArea* m_notifications = nullptr;
    bool m_medium = true;
    bool m_inspectorOpen = false;
};

// Stand-ins for panels that are not plugged in: an empty card, the toolbar
// card with the product's logo and name, an empty list panel with its heading.
QWidget* makePlaceholderCard(const QString& objectName, int minimumHeight = 0);
QWidget* makeToolbarPlaceholder();
QWidget* makeEmptyListPanel(const QString& objectName, const QString& headingKey,
                            const QString& labelKey);

} // namespace tessaly::ui
