// What the window kit reads of how windows stand, on a real X server without a window manager:
// which reports of the root's children make a pin's satellites follow, and a dock held deep in
// another program's frame.
#include "platform/x11/X11FloatingWindows.h"
#include "platform/x11/X11FrameClients.h"
#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/X11StackingObserver.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"
#include "support/X11ClientStacking.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

bool shown(QWidget& window)
{
    return runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10s);
}

xcb_configure_notify_event_t configured(uint32_t window, uint32_t sibling, const QRect& at)
{
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = event.window = window;
    event.above_sibling = sibling;
    event.x = int16_t(at.x());
    event.y = int16_t(at.y());
    event.width = uint16_t(at.width());
    event.height = uint16_t(at.height());
    return event;
}

// Another program's window holding, `depth` levels down, a client that may call itself a dock.
// Override-redirect, as a window manager's frame is to the server.
struct NestedWindow {
    XcbConnection* xcb;
    xcb_window_t frame = XCB_WINDOW_NONE;

    NestedWindow(XcbConnection* connection, const QRect& at, int depth, bool dock) : xcb(connection)
    {
        xcb_connection_t* c = xcb->get();
        std::vector<xcb_window_t> chain;
        xcb_window_t parent = xcb->root();
        for (int level = 0; level <= depth; ++level) {
            const xcb_window_t window = xcb_generate_id(c);
            const uint32_t values[] = {0x303030u, level == 0 ? 1u : 0u};
            const QRect rect = level == 0 ? at : QRect(QPoint(0, 0), at.size());
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, int16_t(rect.x()), int16_t(rect.y()),
                              uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            chain.push_back(window);
            parent = window;
        }
        frame = chain.front();
        const xcb_window_t client = chain.back();
        const xcb_atom_t wmState = xcb->atom("WM_STATE");
        const uint32_t state[] = {1, XCB_WINDOW_NONE};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, state);
        const xcb_atom_t type = xcb->atom(dock ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_NORMAL");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, xcb->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &type);
        for (auto window = chain.rbegin(); window != chain.rend(); ++window)
            xcb_map_window(c, *window);
        XcbConnection::sync(c);
    }
    ~NestedWindow()
    {
        xcb_destroy_window(xcb->get(), frame);
        XcbConnection::sync(xcb->get());
    }
};

// An owner shown with one satellite put in its group, and an observer of the root's children.
struct ObservedGroup {
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    X11SatelliteStack satellites{xcb ? xcb->root() : xcb_window_t(XCB_WINDOW_NONE)};
    QWidget owner;
    QWidget satellite;
    std::unique_ptr<X11StackingObserver> observer;

    ObservedGroup()
    {
        if (!xcb)
            return;
        satellites.attach(&satellite, &owner);
        owner.setGeometry(100, 100, 300, 200);
        satellite.setGeometry(360, 110, 30, 30);
        owner.show();
        satellite.show();
        if (!shown(owner) || !shown(satellite))
            return;
        satellites.restack(&owner);
        observer = std::make_unique<X11StackingObserver>(*xcb, satellites, nullptr);
    }

    bool ready() const { return observer != nullptr; }
};

} // namespace

// A pin's satellites follow a restack of the window they stand on or into their group, not a
// move, and not what other programs' windows do among themselves: a clock and a panel raised
// over each other ten times a second are reported with their geometry as it was, which made
// every pin ask the server where its group stood each time.
TEST(X11StackingObserver, SatellitesFollowRestacksOfTheirOwnersOnly)
{
    ObservedGroup group;
    ASSERT_TRUE(group.ready());
    QWidget& owner = group.owner;
    QWidget& satellite = group.satellite;
    X11StackingObserver& observer = *group.observer;

    const uint32_t ownerWindow = uint32_t(owner.winId());
    const uint32_t satelliteWindow = uint32_t(satellite.winId());
    constexpr uint32_t foreign = 0x7f00001;
    constexpr uint32_t beneath = 0x7f00002;
    constexpr uint32_t elsewhere = 0x7f00003;
    const QRect at(10, 10, 200, 100);
    struct Case {
        const char* what;
        uint32_t window;
        uint32_t was; // the sibling first reported, with the window at `at`
        uint32_t sibling;
        QRect geometry;
        bool follows;
    };
    const Case cases[] = {
        {"another program's window reported as it was (raised over one raised over it)", foreign, beneath, beneath, at,
         false},
        {"the owner reported as it was (raised over one raised over it)", ownerWindow, beneath, beneath, at, true},
        {"the owner moved", ownerWindow, beneath, beneath, at.translated(4, 0), false},
        {"the owner restacked", ownerWindow, beneath, elsewhere, at, true},
        {"another program's window restacked", foreign, beneath, elsewhere, at, true},
        {"another program's window moved into the group, above a satellite", foreign, beneath, satelliteWindow,
         at.translated(4, 0), true},
        {"another program's window raised back to directly above the owner", foreign, ownerWindow, ownerWindow, at, true},
        {"a satellite reported as it was", satelliteWindow, beneath, beneath, at, false},
    };
    for (const Case& each : cases) {
        X11StackingObserver::Changes before;
        const xcb_configure_notify_event_t first = configured(each.window, each.was, at);
        observer.read(reinterpret_cast<const xcb_generic_event_t*>(&first), before);
        X11StackingObserver::Changes changes;
        const xcb_configure_notify_event_t then = configured(each.window, each.sibling, each.geometry);
        observer.read(reinterpret_cast<const xcb_generic_event_t*>(&then), changes);
        EXPECT_EQ(changes.ownerRestacked, each.follows) << each.what;
    }
}

// Of the maps of the root's children only those that can stand an owner over its satellites
// make them follow: the owner's own, or a frame holding it. Another program's tooltip, mapped
// ten times a second, made every pin put its group back each time.
TEST(X11StackingObserver, SatellitesFollowMapsOfTheirOwnersFramesOnly)
{
    ObservedGroup group;
    ASSERT_TRUE(group.ready());
    const std::unique_ptr<XcbConnection>& xcb = group.xcb;
    QWidget& owner = group.owner;
    QWidget& satellite = group.satellite;
    X11StackingObserver& observer = *group.observer;

    // A frame made for the owner after its group was put back: the owner two levels down.
    xcb_connection_t* c = xcb->get();
    NestedWindow frame(xcb.get(), QRect(90, 80, 320, 230), 1, false);
    const std::vector<xcb_window_t> inner = X11FrameClients::childrenOf(c, xcb_query_tree(c, frame.frame));
    ASSERT_EQ(inner.size(), 1u);
    NestedWindow tooltip(xcb.get(), QRect(500, 500, 80, 20), 0, false);
    const struct {
        const char* what;
        uint32_t window;
        bool follows;
    } cases[] = {
        {"another program's tooltip", tooltip.frame, false},
        {"a window already gone", 0x7f00001, false},
        {"a satellite", uint32_t(satellite.winId()), false},
        {"the owner itself", uint32_t(owner.winId()), true},
        {"a frame holding the owner", frame.frame, true},
    };
    xcb_reparent_window(c, xcb_window_t(owner.winId()), inner.front(), 0, 0);
    XcbConnection::sync(c);
    for (const auto& each : cases) {
        xcb_map_notify_event_t mapped{};
        mapped.response_type = XCB_MAP_NOTIFY;
        mapped.event = xcb->root();
        mapped.window = each.window;
        X11StackingObserver::Changes changes;
        observer.read(reinterpret_cast<const xcb_generic_event_t*>(&mapped), changes);
        EXPECT_EQ(changes.ownerRestacked, each.follows) << each.what;
    }
    xcb_reparent_window(c, xcb_window_t(owner.winId()), xcb->root(), 100, 100);
    XcbConnection::sync(c);
}

// A dock over a pin is kept above it by its window manager's layer whatever we raise, so
// raising the pin again asks nothing. The dock is the client its frame holds, found as deep as
// the window list looks (it was looked for only among the frame's children). Without a window
// manager the server lifts the pin over whatever is no dock.
TEST(X11StackingObserver, APinIsNotRaisedAgainUnderADockHeldDeepInItsFrame)
{
    X11FloatingWindows kit;
    QWidget pin;
    kit.place(&pin, WindowLevel::pin, false);
    pin.setGeometry(100, 100, 300, 200);
    kit.show(&pin);
    ASSERT_TRUE(shown(pin));
    xcb_connection_t* qt = XcbConnection::qtConnection();
    const auto pinAbove = [&](xcb_window_t other) {
        XcbConnection::sync(qt);
        const std::vector<quint64> stack = rootStacking();
        return std::find(stack.begin(), stack.end(), pin.winId()) > std::find(stack.begin(), stack.end(), other);
    };
    struct Case {
        int depth;
        bool dock;
    };
    // Each new window over the ones before; all kept, so that no window id comes back.
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    std::vector<std::unique_ptr<NestedWindow>> others;
    for (const Case each : {Case{1, true}, Case{2, true}, Case{3, true}, Case{2, false}}) {
        const NestedWindow& other =
            *others.emplace_back(std::make_unique<NestedWindow>(xcb.get(), QRect(0, 0, 800, 160), each.depth, each.dock));
        ASSERT_FALSE(pinAbove(other.frame)) << "depth " << each.depth;
        kit.raise(&pin);
        EXPECT_EQ(pinAbove(other.frame), !each.dock) << "depth " << each.depth << (each.dock ? ", a dock" : "");
    }
    others.clear();
}

// A window manager framing a client reparents it away from the root: what was recorded of it
// as a child of the root goes, as it does when a window is destroyed (the records grew with
// every window ever framed). Seen when it comes back: it is new again, so its report restacks.
TEST(X11StackingObserver, AWindowReparentedAwayFromTheRootIsForgotten)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    ASSERT_TRUE(xcb);
    X11SatelliteStack satellites(xcb->root());
    X11StackingObserver observer(*xcb, satellites, {});
    constexpr uint32_t client = 0x7f00011;
    constexpr uint32_t beneath = 0x7f00012;
    constexpr uint32_t frame = 0x7f00013;
    const QRect at(10, 10, 200, 100);
    const auto reparented = [&](uint32_t parent) {
        xcb_reparent_notify_event_t event{};
        event.response_type = XCB_REPARENT_NOTIFY;
        event.event = xcb->root();
        event.window = client;
        event.parent = parent;
        X11StackingObserver::Changes changes;
        observer.read(reinterpret_cast<const xcb_generic_event_t*>(&event), changes);
    };
    const auto reportRestacks = [&] {
        X11StackingObserver::Changes changes;
        const xcb_configure_notify_event_t event = configured(client, beneath, at);
        observer.read(reinterpret_cast<const xcb_generic_event_t*>(&event), changes);
        return changes.ownerRestacked;
    };
    EXPECT_TRUE(reportRestacks()) << "first seen";
    EXPECT_FALSE(reportRestacks()) << "reported as it was";
    reparented(xcb->root()); // onto the root: still a child of it
    EXPECT_FALSE(reportRestacks()) << "still known";
    reparented(frame);
    EXPECT_TRUE(reportRestacks()) << "kept after it left the root";
}

// Whether the window manager restacks at our word is read from the root's _NET_SUPPORTED once,
// and again when that property changes (every restack read it again).
TEST(X11StackingObserver, TheWindowManagersSupportIsReadAgainOnlyWhenItChanges)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    ASSERT_TRUE(xcb);
    xcb_connection_t* c = xcb->get();
    const xcb_atom_t supported = xcb->atom("_NET_SUPPORTED");
    const xcb_atom_t restack = xcb->atom("_NET_RESTACK_WINDOW");
    const xcb_atom_t other = xcb->atom("_NET_ACTIVE_WINDOW");
    const auto announce = [&](std::vector<xcb_atom_t> atoms) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb->root(), supported, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                            atoms.data());
        XcbConnection::sync(c);
    };
    announce({other});
    X11SatelliteStack satellites(xcb->root());
    X11StackingObserver observer(*xcb, satellites, {});
    // Everything the server sent this connection so far, as the kit's event watch hands it on.
    const auto readEvents = [&] {
        XcbConnection::sync(c);
        X11StackingObserver::Changes changes;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            observer.read(event, changes);
            std::free(event);
        }
    };
    readEvents();
    EXPECT_FALSE(observer.windowManagerRestacks());

    announce({other, restack});
    EXPECT_FALSE(observer.windowManagerRestacks()) << "read again before the change was heard of";
    readEvents();
    EXPECT_TRUE(observer.windowManagerRestacks()) << "the change not followed";

    xcb_delete_property(c, xcb->root(), supported);
    readEvents();
    EXPECT_FALSE(observer.windowManagerRestacks());
}
