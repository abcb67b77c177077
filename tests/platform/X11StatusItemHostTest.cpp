// The tray icon's host on a real X server with a trayer panel: another manager's announcement
// is not heard as a tray host's.
#include "platform/x11/X11StatusItemHost.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTimer>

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

// Returns once Qt has handled every event the server sent before a marker announced now, and
// the work those events queued (zero-time timers run in the order they were made).
class EventsHandledBarrier final : public QAbstractNativeEventFilter {
public:
    explicit EventsHandledBarrier(XcbConnection& x) : m_x(x), m_marker(x.atom("VORLITH_TEST_BARRIER"))
    {
        qGuiApp->installNativeEventFilter(this);
    }
    ~EventsHandledBarrier() override { qGuiApp->removeNativeEventFilter(this); }

    bool pass()
    {
        m_passed = false;
        announceManager(m_x, "VORLITH_TEST_BARRIER");
        return runUntil([&] { return m_passed; }, 10s);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType != "xcb_generic_event_t" || !event || (event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->format == 32 && client->data.data32[1] == m_marker)
            QTimer::singleShot(0, [this] { m_passed = true; });
        return false;
    }

private:
    XcbConnection& m_x;
    xcb_atom_t m_marker;
    bool m_passed = false;
};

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
    // What the panel sent before (its own announcement) has been handled.
    EventsHandledBarrier barrier(*x);
    ASSERT_TRUE(barrier.pass());
    heard = 0;

    // A clipboard manager's announcement: the icon stays docked and nothing is heard. (A tray
    // host's own makes Qt dock the icon again, which this test leaves to the program's tests.)
    announceManager(*x, "CLIPBOARD_MANAGER");
    ASSERT_TRUE(barrier.pass());
    EXPECT_TRUE(host.isAvailable());
    EXPECT_EQ(heard, 0) << "another manager's announcement was heard as a tray host's";
}
