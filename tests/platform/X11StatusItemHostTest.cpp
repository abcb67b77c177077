// The tray icon's host on a real X server with a trayer panel: another manager's announcement
// is not heard as a tray host's.
#include "platform/x11/X11StatusItemHost.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"

#include <QProcessEnvironment>

#include <memory>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// Tells every client on the root that `selection` has a manager, as a manager that took it does.
void announceManager(XcbConnection& x, const char* selection)
{
    xcb_connection_t* c = x.get();
    const xcb_atom_t atom = x.atom(selection);
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = x.root();
    event.type = x.atom("MANAGER");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = atom;
    event.data.data32[2] = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    XcbConnection::sync(c);
}

} // namespace

// A clipboard manager announces its selection as a tray host does: that is no tray host.
TEST(X11StatusItemHost, AnotherManagersAnnouncementIsNoTrayHost)
{
    TrayPanel tray;
    ASSERT_TRUE(tray.start(QProcessEnvironment::systemEnvironment()));
    std::unique_ptr<XcbConnection> x = XcbConnection::open();
    ASSERT_TRUE(x);
    X11StatusItemHost host;
    int heard = 0;
    host.onTrayHostAppeared = [&] { ++heard; };
    host.install(QStringLiteral("Vorlith"));
    ASSERT_TRUE(runUntil([&] { return host.isAvailable(); }, 10s));
    // What docking brought (the panel answers the new icon) has been handled.
    XcbConnection::sync(XcbConnection::qtConnection());
    spin(300ms);
    heard = 0;

    // A clipboard manager's announcement: the icon stays docked and nothing is heard. (A tray
    // host's own makes Qt dock the icon again, which this test leaves to the program's tests.)
    announceManager(*x, "CLIPBOARD_MANAGER");
    XcbConnection::sync(XcbConnection::qtConnection()); // it has reached Qt's connection
    spin(300ms);
    EXPECT_TRUE(host.isAvailable());
    EXPECT_EQ(heard, 0) << "another manager's announcement was heard as a tray host's";
}
