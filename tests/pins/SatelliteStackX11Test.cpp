// A window's satellites (a pin's ring, strip and badge) on a real X server under openbox: they
// stand directly above the frame the window manager keeps their owner in, whoever raises it.
#include "platform/x11/X11FloatingWindows.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

class Plain : public QWidget {
public:
    explicit Plain(QColor colour) : m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

bool exposed(QWidget& window)
{
    return runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10s);
}

// A window of another program that keeps above ordinary windows, as pins do.
struct OtherProgramsWindow {
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    xcb_window_t id = xcb_generate_id(xcb->get());

    explicit OtherProgramsWindow(const QRect& at)
    {
        xcb_connection_t* c = xcb->get();
        const uint32_t values[] = {0x28aac8};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, xcb->root(), int16_t(at.x()), int16_t(at.y()), uint16_t(at.width()),
                          uint16_t(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t above = xcb->atom("_NET_WM_STATE_ABOVE");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, xcb->atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
        // It never takes the keyboard: the window manager would keep a window mapped later,
        // the owner, beneath the one focused.
        const uint32_t hints[9] = {1 /* InputHint */, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_map_window(c, id);
        XcbConnection::sync(c);
    }
    ~OtherProgramsWindow()
    {
        xcb_destroy_window(xcb->get(), id);
        XcbConnection::sync(xcb->get());
    }

    // Asks the window manager to raise a window, as its program or a pager would.
    void raise(xcb_window_t window)
    {
        const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(xcb->get(), window, XCB_CONFIG_WINDOW_STACK_MODE, values);
        XcbConnection::sync(xcb->get());
    }
};

// The three windows front first, as the server stacks them.
std::string frontFirst(QWidget& owner, QWidget& satellite, const OtherProgramsWindow& other)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    const std::map<xcb_window_t, std::string> names{
        {XcbConnection::topLevelOf(c, xcb_window_t(owner.winId())), "owner"},
        {xcb_window_t(satellite.winId()), "satellite"},
        {XcbConnection::topLevelOf(c, other.id), "other"}};
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, other.xcb->root()), nullptr));
    std::string order;
    for (int i = tree ? xcb_query_tree_children_length(tree.get()) - 1 : -1; i >= 0; --i)
        if (const auto name = names.find(xcb_query_tree_children(tree.get())[i]); name != names.end())
            order += (order.empty() ? "" : " ") + name->second;
    return order;
}

// A pin's image window with one satellite, placed by the kit as a pin's are.
struct OwnerWithSatellite {
    X11FloatingWindows kit;
    Plain owner{QColor(230, 120, 40)};
    Plain satellite{Qt::white};

    explicit OwnerWithSatellite(const QRect& satelliteFrame)
    {
        kit.place(&owner, WindowLevel::pin, false);
        kit.attachSatellite(&satellite, &owner);
        owner.setGeometry(200, 200, 400, 300);
        satellite.setGeometry(satelliteFrame);
    }
    // The owner, then the satellite, each shown once the server has exposed it.
    bool show()
    {
        kit.show(&owner);
        if (!exposed(owner))
            return false;
        kit.show(&satellite);
        return exposed(satellite);
    }
};

} // namespace

// The window manager raises the owner over another program's window that stands above the
// satellite: the owner's frame goes directly above that window, above which it stood when last
// reported, so the frame's report names the same sibling as before. The satellite follows all
// the same (it stayed beneath the other window, out of sight).
TEST(SatelliteStackX11, ASatelliteFollowsItsOwnerRaisedOverTheWindowAboveIt)
{
    OwnerWithSatellite pin(QRect(560, 210, 30, 30));
    QWidget& owner = pin.owner;
    QWidget& satellite = pin.satellite;
    // Wherever the window manager places it, it covers both.
    OtherProgramsWindow other(QRect(0, 0, 4000, 3000));
    ASSERT_TRUE(runUntil([&] { return XcbConnection::topLevelOf(XcbConnection::qtConnection(), other.id) != other.id; }, 5s))
        << "the window manager never framed the other window";

    // Shown after the other window, the owner's frame stands directly above it.
    ASSERT_TRUE(pin.show());
    ASSERT_TRUE(runUntil([&] { return frontFirst(owner, satellite, other) == "satellite owner other"; }, 5s))
        << frontFirst(owner, satellite, other);

    other.raise(other.id);
    ASSERT_TRUE(runUntil([&] { return frontFirst(owner, satellite, other) == "other satellite owner"; }, 5s))
        << frontFirst(owner, satellite, other);

    // The window manager raises the owner (a pager asks it to): only its report tells the kit.
    // Asked once the kit has heard of the raise before (heard together, that one alone would
    // restack the satellite): the server has sent the kit that report once it answers a request
    // made after the raise showed, the kit reads it on the loop's next turn and follows it with
    // what that turn posted.
    XcbConnection::sync(XcbConnection::qtConnection());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    other.raise(xcb_window_t(owner.winId()));
    EXPECT_TRUE(runUntil([&] { return frontFirst(owner, satellite, other) == "satellite owner other"; }, 5s))
        << frontFirst(owner, satellite, other);
}

// A pin's drag step moves its satellites with the image. Qt asks the server nothing about a
// moved satellite but the frame extents it reads after any move of a top-level: it asked where
// the window stood after each move, and searched for a frame it does not have (five round trips
// for each satellite, three satellites a step).
TEST(SatelliteStackX11, AMovedSatelliteCostsQtNoRoundTripButItsFrameExtents)
{
    // Beside its owner: a move exposes none of our windows, which would paint.
    OwnerWithSatellite pin(QRect(660, 210, 30, 30));
    QWidget& satellite = pin.satellite;
    ASSERT_TRUE(pin.show());
    xcb_connection_t* c = XcbConnection::qtConnection();
    // The number of the next request on Qt's connection (a round trip of its own).
    const auto next = [c] {
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
        XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, cookie, nullptr));
        return cookie.sequence + 1;
    };
    int moves = 0;
    QObject::connect(satellite.windowHandle(), &QWindow::xChanged, [&] { ++moves; });
    // What showing left to do is done once a turn of the event loop asks the server nothing.
    ASSERT_TRUE(runUntil(
        [&] {
            const unsigned int asked = next();
            QCoreApplication::processEvents();
            return next() == asked + 1;
        },
        5s));

    const unsigned int before = next();
    const QPoint target(satellite.x() + 4, satellite.y());
    satellite.move(target);
    ASSERT_TRUE(runUntil([&] { return moves > 0; }, 5s));
    // The move (its size hints and the configure request) and the frame extents read.
    EXPECT_LE(next() - 1 - before, 3u);
    // Qt took the server's own report, handed on marked as sent, as it stands: the place it
    // keeps is the one moved to. A Qt that read that mark otherwise fails here, not only by
    // the round trips above.
    EXPECT_EQ(satellite.windowHandle()->position(), target);
    EXPECT_EQ(satellite.pos(), target);
}

// A dialog above the pins keeps their satellites off the screen while it stands there, and a
// minimised one stands nowhere: the rings and strips of every pin stayed hidden while the quit
// review waited minimised. Minimised through the window manager, as the user does it, and
// brought back the same way.
TEST(SatelliteStackX11, AMinimisedDialogAboveThePinsHidesNoSatellite)
{
    OwnerWithSatellite pin(QRect(560, 210, 30, 30));
    ASSERT_TRUE(pin.show());
    QDialog dialog;
    dialog.resize(300, 200);
    pin.kit.placeDialog(&dialog, nullptr, WindowLevel::alert);
    pin.kit.show(&dialog);
    ASSERT_TRUE(exposed(dialog));
    xcb_connection_t* c = XcbConnection::qtConnection();
    const auto satelliteMapped = [&] {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, xcb_window_t(pin.satellite.winId())), nullptr));
        return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    };
    ASSERT_TRUE(runUntil([&] { return !satelliteMapped(); }, 5s)) << "the dialog above the pins left a satellite shown";

    // The user minimises it: the window manager is asked as ICCCM has it (WM_CHANGE_STATE).
    std::unique_ptr<XcbConnection> user = XcbConnection::open();
    ASSERT_TRUE(user);
    XcbConnection::askWindowManager(user->get(), user->root(), xcb_window_t(dialog.winId()),
                                    user->atom("WM_CHANGE_STATE"), {3 /* IconicState */, 0, 0, 0, 0});
    EXPECT_TRUE(runUntil([&] { return satelliteMapped(); }, 5s)) << "a minimised dialog still hides the satellites";

    // Brought back (a task bar asks to activate it): the satellites go again.
    XcbConnection::askWindowManager(user->get(), user->root(), xcb_window_t(dialog.winId()),
                                    user->atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0, 0, 0});
    EXPECT_TRUE(runUntil([&] { return !satelliteMapped(); }, 5s)) << "the dialog restored left a satellite shown";
}
