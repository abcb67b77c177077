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

namespace {

void announceSupported(XcbConnection& xcb, std::vector<xcb_atom_t> atoms)
{
    xcb_change_property(xcb.get(), XCB_PROP_MODE_REPLACE, xcb.root(), xcb.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
    XcbConnection::sync(xcb.get());
}

} // namespace

// The call for attention a window manager puts on a window is taken back from the managed windows
// at the pins' level and above only: every _NET_WM_STATE change of any window of ours (a toast's, the overlay's) cost a round
// trip to read the state, and a request to take back what was not ours to take. The state is
// changed on the ordinary window first: a request for it would reach the root before the pin's.
TEST(X11FloatingWindows, TheCallForAttentionIsTakenBackAtThePinsLevelAndAboveOnly)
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
    QWidget review; // an alert, as the quit review is placed: icewm left it without the keyboard while marked
    QWidget ordinary;
    kit.place(&pin, WindowLevel::pin, false);
    kit.place(&review, WindowLevel::alert, false);
    kit.place(&ordinary, WindowLevel::normal, false);
    for (QWidget* window : {&ordinary, &review, &pin})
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
    EXPECT_EQ(withdrawn.count(xcb_window_t(review.winId())), 1u) << "the review's call for attention stayed";
    EXPECT_EQ(withdrawn.count(xcb_window_t(ordinary.winId())), 0u) << "an ordinary window's state was read and answered";
}

// Whether the window manager draws the shadows handed to it is read again when its
// _NET_SUPPORTED changes (another window manager took over), and the pins hear of it: it was read
// only when a compositor started or stopped, and a window manager that came after the compositor
// was never asked.
TEST(X11FloatingWindows, ShadowSupportIsReadAgainWhenTheWindowManagerChanges)
{
    std::unique_ptr<XcbConnection> manager = XcbConnection::open();
    ASSERT_TRUE(manager);
    xcb_connection_t* c = manager->get();
    const xcb_atom_t other = manager->atom("_NET_ACTIVE_WINDOW");
    announceSupported(*manager, {other});

    X11FloatingWindows kit;
    int heard = 0;
    QObject::connect(&kit, &FloatingWindows::compositorChanged, [&] { ++heard; });
    // A compositor starts: it owns the screen's _NET_WM_CM_S selection.
    const xcb_window_t compositor = manager->createHiddenWindow();
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(manager->screenNumber());
    xcb_set_selection_owner(c, compositor, manager->atom(selection.constData()), XCB_CURRENT_TIME);
    XcbConnection::sync(c);
    ASSERT_TRUE(runUntil([&] { return kit.hasCompositor(); })) << "the compositor's start was not heard";
    EXPECT_FALSE(kit.drawsShadows());

    const int before = heard;
    announceSupported(*manager, {other, manager->atom("_KDE_NET_WM_SHADOW")});
    EXPECT_TRUE(runUntil([&] { return kit.drawsShadows() && heard > before; }))
        << "the window manager's shadows were never read again";

    announceSupported(*manager, {other});
    EXPECT_TRUE(runUntil([&] { return !kit.drawsShadows(); })) << "shadows handed to a manager that draws none";

    xcb_delete_property(c, manager->root(), manager->atom("_NET_SUPPORTED"));
    xcb_destroy_window(c, compositor);
    XcbConnection::sync(c);
}
