// The watch over a private connection's events, against a real X server: what a reply's wait
// left queued inside xcb is handled before the loop sleeps without reading the socket, a handler's
// nested event loop neither reads on nor spins, and a connection the server closed is let go.
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventWatch.h"
#include "support/TestSupport.h"
#include "support/XcbPeer.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <vector>

using namespace vorlith;
using namespace std::chrono_literals;
using vorlith::test::runUntil;

namespace {

// A window of ours whose property changes come as events, and another client that changes it.
class XcbEventWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ours = XcbConnection::open();
        ASSERT_TRUE(ours);
        window = ours->createHiddenWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
        XcbConnection::sync(ours->get());
        other = peer::connect();
        ASSERT_TRUE(other.connection);
        dispatcher = QAbstractEventDispatcher::instance();
        ASSERT_TRUE(dispatcher);
    }
    void TearDown() override
    {
        if (other.connection)
            xcb_disconnect(other.connection);
    }

    // Another client changes the property `name` of our window; the server has sent the event
    // to our socket when this returns.
    void changeProperty(const char* name)
    {
        xcb_connection_t* c = other.connection;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, peer::intern(c, name), XCB_ATOM_STRING, 8, 1, "x");
        XcbConnection::sync(c);
    }
    XcbEventWatch::Handler recordInto(std::vector<xcb_atom_t>& seen)
    {
        return [&seen](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                seen.push_back(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
        };
    }
    // How many turns the event loop makes in `duration`.
    int turnsIn(std::chrono::milliseconds duration, QEventLoop& loop)
    {
        int turns = 0;
        const QMetaObject::Connection counting =
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&turns] { ++turns; });
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(counting);
        return turns;
    }

    std::unique_ptr<XcbConnection> ours;
    xcb_window_t window = XCB_WINDOW_NONE;
    peer::Connection other;
    QAbstractEventDispatcher* dispatcher = nullptr;
};

TEST_F(XcbEventWatchTest, WhatAWaitLeftQueuedIsHandledBeforeTheLoopSleepsAndTheSocketIsReadOnlyWhenItWakes)
{
    std::vector<xcb_atom_t> seen;
    int batches = 0;
    XcbEventWatch watch(ours->get(), recordInto(seen), [&batches] { ++batches; });

    // In the socket, unread: the loop's turns leave it there (a read at every turn would be a
    // system call for nothing, for the program's whole life).
    changeProperty("VORLITH_TEST_FIRST");
    for (int turn = 0; turn < 3; ++turn)
        Q_EMIT dispatcher->aboutToBlock();
    EXPECT_TRUE(seen.empty()) << "a turn of the loop read the socket";

    // A reply waited for reads the event into xcb's queue; the socket has nothing more to say.
    XcbConnection::sync(ours->get());
    Q_EMIT dispatcher->aboutToBlock();
    EXPECT_EQ(seen, std::vector{ours->atom("VORLITH_TEST_FIRST")}) << "an event a wait left queued was left behind";
    EXPECT_EQ(batches, 1);
    Q_EMIT dispatcher->aboutToBlock();
    EXPECT_EQ(batches, 1) << "an empty turn ended a batch";

    // What the socket brings is read when it wakes.
    changeProperty("VORLITH_TEST_SECOND");
    EXPECT_TRUE(runUntil([&] { return seen.size() == 2; }, 3s));
    EXPECT_EQ(seen.back(), ours->atom("VORLITH_TEST_SECOND"));
    EXPECT_TRUE(watch.watching());
}

// A handler that runs an event loop of its own (an alert's) while more events wait in the
// socket: the loop reads none of them, out of order, and does not turn without rest on a socket
// that nobody reads; they come in the same batch once the handler returns.
TEST_F(XcbEventWatchTest, AHandlersNestedLoopNeitherReadsOnNorSpins)
{
    std::vector<xcb_atom_t> seen;
    int batches = 0;
    int nestedTurns = -1;
    std::unique_ptr<XcbEventWatch> watch;
    watch = std::make_unique<XcbEventWatch>(
        ours->get(),
        [&](const xcb_generic_event_t& event) {
            recordInto(seen)(event);
            if (seen.size() != 1)
                return;
            changeProperty("VORLITH_TEST_SECOND");
            EXPECT_TRUE(watch->reading());
            QEventLoop nested;
            nestedTurns = turnsIn(200ms, nested);
            EXPECT_EQ(seen.size(), 1u) << "the nested loop read on";
        },
        [&batches] { ++batches; });

    changeProperty("VORLITH_TEST_FIRST");
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }, 3s));
    EXPECT_EQ(seen, (std::vector{ours->atom("VORLITH_TEST_FIRST"), ours->atom("VORLITH_TEST_SECOND")}));
    EXPECT_EQ(batches, 1);
    EXPECT_LT(nestedTurns, 50) << "the nested loop spun on the unread socket";
    // The socket is heard again afterwards.
    changeProperty("VORLITH_TEST_THIRD");
    EXPECT_TRUE(runUntil([&] { return seen.size() == 3; }, 3s)) << "the socket's notices stayed off";
}

// The server closes the connection: the watch stops, rather than hear the socket's end at every
// turn.
TEST_F(XcbEventWatchTest, AConnectionTheServerClosedIsLetGo)
{
    XcbEventWatch watch(ours->get(), [](const xcb_generic_event_t&) {});
    xcb_kill_client(other.connection, window);
    XcbConnection::sync(other.connection);
    EXPECT_TRUE(runUntil([&] { return !watch.watching(); }, 3s)) << "the watch did not see the connection end";
    QEventLoop idle;
    EXPECT_LT(turnsIn(200ms, idle), 50) << "the loop turned without rest on the closed socket";
}

} // namespace
