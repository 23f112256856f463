// Shows the main window with the native menu and the help listener, for looking
// at the menu and the help dialog under a virtual display:
//   TESSALY_SCREENSHOT_MENU=open-help-dialog help_preview [width height [text]]
// With a text, the open guide is scrolled to its first occurrence after three seconds.
#include "backend/src/menu/menu.h"
#include "core/app_paths.h"
#include "ui/i18n/message_catalogue.h"
#include "ui/views/help/help_dialog.h"
#include "ui/views/help/help_menu.h"
#include "ui/views/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

namespace {

// TESSALY_SCREENSHOT_MENU names a menu to open ("app-menu", "edit-menu",
// "view-menu", "window-menu", "help-menu") or the help item to choose
// ("open-help-dialog"), two seconds after the window is shown.
void scheduleScreenshotAction(QMainWindow& window) {
    const QString target = qEnvironmentVariable("TESSALY_SCREENSHOT_MENU").trimmed();
    QMenuBar* bar = window.menuBar();
    if (target.isEmpty() || !bar)
        return;
    QTimer::singleShot(2000, bar, [bar, target] {
        if (auto* item = bar->findChild<QAction*>(target))
            item->trigger();
        else if (auto* menu = bar->findChild<QMenu*>(target))
            bar->setActiveAction(menu->menuAction());
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tessaly::app_paths::configureApplicationIdentity();
    tessaly::ui::selectLanguage(tessaly::ui::systemLocaleName);
    tessaly::ui::MainWindow window;
    window.setSplashDuration(0);
    window.resize(argc > 2 ? QSize(atoi(argv[1]), atoi(argv[2])) : QSize(1100, 600));
    window.renderFrame();
    tessaly::backend::menu::install_menu(window, [&window](const QString& label) -> QWidget* {
        return label == QLatin1String("main") ? &window : nullptr;
    });
    tessaly::ui::installHelpMenuListener(window);
    window.show();
    scheduleScreenshotAction(window);
    if (argc > 3) {
        const QString text = QString::fromLocal8Bit(argv[3]);
        QTimer::singleShot(3000, &window, [&window, text] {
            auto* dialog = tessaly::ui::openedHelpDialog(window);
            if (!dialog || !dialog->browser()->find(text)) {
                qWarning() << "preview: text not found:" << text;
                return;
            }
            QScrollBar* scroll = dialog->browser()->verticalScrollBar();
            scroll->setValue(scroll->value() + dialog->browser()->cursorRect().top() - 24);
            qInfo() << "preview: scrolled to" << scroll->value() << "of" << scroll->maximum();
        });
    }
    return app.exec();
}
