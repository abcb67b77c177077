// The tray icon's host on a real X server with a trayer panel: it hears of a tray host that
// announces its selection, and of no other manager's announcement.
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

// A clipboard manager announces its selection as a tray host does: only the tray's is heard.
TEST(X11StatusItemHost, OnlyATrayHostsAnnouncementIsHeard)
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
    heard = 0;

    // In order: the clipboard's announcement is handled before the tray's is.
    const QByteArray traySelection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(x->screenNumber());
    announceManager(*x, "CLIPBOARD_MANAGER");
    announceManager(*x, traySelection.constData());
    ASSERT_TRUE(runUntil([&] { return heard >= 1; }, 10s)) << "the tray host's announcement was not heard";
    spin(200ms);
    EXPECT_EQ(heard, 1) << "another manager's announcement was heard as a tray host's";
}
