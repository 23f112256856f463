#pragma once

#include <QMainWindow>

namespace tessaly::ui {

// The one main window. Created hidden by the backend; the UI layer renders
// its frame into it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The frame: toolbar row above the two work columns.
    void renderFrame();
};

} // namespace tessaly::ui
