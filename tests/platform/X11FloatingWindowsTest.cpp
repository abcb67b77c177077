// What the window kit asks of the window manager and reads from it, on a real X server without
// one: the test stands in for the window manager, reading the client messages sent to the root
// and writing the root's _NET_SUPPORTED and a window's _NET_WM_STATE as one would.
#include "platform/x11/X11FloatingWindows.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

// The call for attention a window manager puts on a window is taken back on the pins' level
// only: every _NET_WM_STATE change of any window of ours (a toast's, the overlay's) cost a round
// trip to read the state, and a request to take back what was not ours to take. The state is
// changed on the ordinary window first: a request for it would reach the root before the pin's.
TEST(X11FloatingWindows, TheCallForAttentionIsTakenBackOnPinsOnly)
{
    std::unique_ptr<XcbConnection> manager = XcbConnection::open();
    ASSERT_TRUE(manager);
    xcb_connection_t* c = manager->get();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, manager->root(), XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t state = manager->atom("_NET_WM_STATE");
    const xcb_atom_t attention = manager->atom("_NET_WM_STATE_DEMANDS_ATTENTION");

    X11FloatingWindows kit;
    QWidget pin;
    QWidget ordinary;
    kit.place(&pin, WindowLevel::pin, false);
    kit.place(&ordinary, WindowLevel::normal, false);
    for (QWidget* window : {&ordinary, &pin})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 32, 1,
                            &attention);
    XcbConnection::sync(c);

    std::set<xcb_window_t> withdrawn;
    const bool pinHeard = runUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->type == state
                && message->data.data32[0] == 0 && message->data.data32[1] == attention)
                withdrawn.insert(message->window);
            std::free(event);
        }
        return withdrawn.count(xcb_window_t(pin.winId())) != 0;
    });
    EXPECT_TRUE(pinHeard) << "the pin's call for attention stayed";
    EXPECT_EQ(withdrawn.count(xcb_window_t(ordinary.winId())), 0u) << "an ordinary window's state was read and answered";
}
