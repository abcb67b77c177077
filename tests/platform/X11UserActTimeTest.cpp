#include "platform/x11/X11UserActTime.h"

#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vorlith;

// The user's acts are the program's: a watcher made after a press (a pin's save panel's kit, a
// toast environment's) knows its time, and a press any watcher sees is every watcher's latest.
// Each kit started at none, so its activations never carried the user's time.
TEST(X11UserActTime, OneClockOfTheUsersActsForTheProcess)
{
    QWidget window;
    X11UserActTime first;
    const auto press = [&](quint64 time) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(&window, &event);
    };
    press(4000);
    EXPECT_EQ(first.latest(), 4000u);
    X11UserActTime later;
    EXPECT_EQ(later.latest(), 4000u) << "a watcher made later starts without the user's act";
    press(5000);
    EXPECT_EQ(first.latest(), 5000u);
    EXPECT_EQ(later.latest(), 5000u);
}
