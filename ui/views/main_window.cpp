#include "ui/views/main_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaly::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {}

void MainWindow::renderFrame() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* toolbar = new QFrame(central);
    toolbar->setObjectName(QStringLiteral("toolbarRow"));
    toolbar->setFrameShape(QFrame::StyledPanel);
    toolbar->setMinimumHeight(56);
    layout->addWidget(toolbar);
    auto* columns = new QHBoxLayout;
    for (const char* name : {"audioColumn", "trackColumn"}) {
        auto* column = new QFrame(central);
        column->setObjectName(QLatin1String(name));
        column->setFrameShape(QFrame::StyledPanel);
        columns->addWidget(column, 1);
    }
    layout->addLayout(columns, 1);
    setCentralWidget(central);
}

} // namespace tessaly::ui
