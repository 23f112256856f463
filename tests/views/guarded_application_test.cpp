// Runs under the window's own application object (its own main), so an
// exception really travels from a slot through Qt's event handling.
#include "backend/src/lib/guarded_application.h"
#include "ui/views/error_screen.h"
#include "ui/views/main_window.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using tessaly::backend::GuardedApplication;
using tessaly::ui::MainWindow;

TEST(GuardedApplication, ExceptionFromASlotShowsTheErrorScreenAndReloadRecovers) {
    MainWindow window;
    window.setSplashDuration(0);
    window.renderFrame();
    window.show();
    ASSERT_NE(window.frame(), nullptr);
    // The handler receives the escaped exception and its receiver and passes both to the window,
    // which swaps its frame for the error screen and emits errorScreenShown with the message.
    GuardedApplication::current()->setExceptionHandler(
        [&window](const std::exception& error, QObject* receiver) {
            window.reportEventFailure(error, receiver);
        });
    QSignalSpy shown(&window, &MainWindow::errorScreenShown);

    auto* button = new QPushButton(QStringLiteral("Boom"), window.frame());
    QObject::connect(button, &QPushButton::clicked,
                     [] { throw std::runtime_error("slot exploded"); });
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);

    // Either the spy's wait catches the signal, or it already fired during the click.
    ASSERT_TRUE(shown.wait(2000) || shown.count() == 1);
    EXPECT_EQ(shown.first().first().toString(), QStringLiteral("slot exploded"));
    ASSERT_NE(window.errorScreen(), nullptr);
    // The failed frame is removed while the error screen is up.
    EXPECT_EQ(window.frame(), nullptr);

    // Not a std::exception either: the generic text, still no crash.
    QTest::mouseClick(window.errorScreen()->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frame() != nullptr; }, 2000));
    auto* other = new QPushButton(QStringLiteral("Boom"), window.frame());
    // Throwing an int exercises the path for exceptions that are not std::exception, so only a
    // non-empty message is required.
    QObject::connect(other, &QPushButton::clicked, [] { throw 42; });
    other->show();
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.errorScreen() != nullptr; }, 2000));
    EXPECT_FALSE(shown.last().first().toString().isEmpty());
    // The handler captures the local window by reference, so it is cleared before the window goes
    // away.
    GuardedApplication::current()->setExceptionHandler({});
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // GuardedApplication takes the place of a plain QApplication; current() above depends on this
    // instance existing.
    GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
