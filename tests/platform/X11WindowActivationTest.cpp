// Whether a pin about to be shown takes the keyboard from a pin of ours, on a real X server
// without a window manager.
#include "platform/WindowStackOrder.h"
#include "platform/x11/X11RestackPolicy.h"
#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>

using namespace vorlith;

// A new pin takes the keyboard where a pin of ours has it, and not once another program has
// taken it, though this program has not read that yet: Qt goes on recording the pin as active
// for a moment after it lost the focus (seconds on a loaded machine), and the new pin took the
// keyboard from the program the user had just turned to.
TEST(X11WindowActivation, ANewPinTakesTheKeyboardOnlyFromAPinOfOursThatHasItOnTheServer)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    ASSERT_TRUE(xcb);
    WindowStackOrder order;
    X11SatelliteStack satellites(xcb->root());
    X11RestackPolicy restack(order, xcb.get(), satellites, nullptr);
    X11WindowActivation activation(order, restack, xcb.get());
    QWidget held;
    QWidget fresh;
    for (QWidget* pin : {&held, &fresh}) {
        pin->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        order.add(pin, WindowLevel::pin);
    }
    held.setGeometry(40, 40, 200, 120);
    fresh.setGeometry(300, 40, 200, 120);
    held.show();
    ASSERT_TRUE(runUntil([&] { return held.windowHandle()->isExposed(); }));
    held.activateWindow();
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == held.windowHandle(); }));
    EXPECT_TRUE(activation.takesKeyboardFromOurs(&fresh)) << "a pin of ours has the keyboard";

    // Another program's window takes the keyboard; no event of ours is read from here on.
    std::unique_ptr<XcbConnection> other = XcbConnection::open();
    ASSERT_TRUE(other);
    xcb_connection_t* c = other->get();
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, other->root(), 600, 40, 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(c, window);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    XcbConnection::sync(c);
    ASSERT_EQ(QGuiApplication::focusWindow(), held.windowHandle()) << "the test needs Qt's record behind the server";
    EXPECT_FALSE(activation.takesKeyboardFromOurs(&fresh)) << "the new pin would take another program's keyboard";
}
