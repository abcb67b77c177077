#include "platform/x11/X11UserActTime.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vorlith;

// The user's acts are the program's: one watcher for the process, however many kits ask for it
// (a pin's save panel's kit, a toast environment's), and a kit that asks after a press knows its
// time. Each kit once installed its own filter on the one clock.
TEST(X11UserActTime, OneWatcherAndOneClockOfTheUsersActsForTheProcess)
{
    QWidget window;
    const auto press = [&](quint64 time) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(&window, &event);
    };
    X11UserActTime::watch();
    press(4000);
    EXPECT_EQ(X11UserActTime::latest(), 4000u);
    X11UserActTime::watch();
    EXPECT_EQ(X11UserActTime::latest(), 4000u) << "a kit that asks later starts without the user's act";
    press(5000);
    EXPECT_EQ(X11UserActTime::latest(), 5000u);
    EXPECT_EQ(QCoreApplication::instance()->findChildren<X11UserActTime*>(QString(), Qt::FindDirectChildrenOnly).size(), 1)
        << "each kit watches the application's input again";
}
