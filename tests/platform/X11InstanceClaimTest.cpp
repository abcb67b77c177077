// The display's instance claim against a real X server: one holder whatever the number of
// starts racing for it, its publication seen by a waiting start, and the claim freed with the
// holder's connection.
#include "platform/x11/X11InstanceClaim.h"
#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"
#include "support/XcbPeer.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <barrier>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace vorlith;
using namespace std::chrono_literals;
using Holder = InstanceClaim::Holder;
using vorlith::test::runUntil;

namespace {

// A race: many rounds of many starts.
TEST(X11InstanceClaim, OneOfManyStartsAtOnceHoldsTheDisplay)
{
    constexpr int starts = 8;
    for (int round = 0; round < 40; ++round) {
        std::vector<std::unique_ptr<X11InstanceClaim>> claims;
        for (int i = 0; i < starts; ++i) {
            claims.push_back(X11InstanceClaim::open());
            ASSERT_TRUE(claims.back());
        }
        std::barrier ready(starts);
        std::atomic<int> won = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < starts; ++i) {
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                won += claims[size_t(i)]->claim() == InstanceClaim::Outcome::claimed;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(won, 1) << "round " << round;
    }
}

TEST(X11InstanceClaim, ALaterStartSeesThePublicationAndTheHoldersEnd)
{
    auto holder = X11InstanceClaim::open();
    auto later = X11InstanceClaim::open();
    ASSERT_TRUE(holder && later);
    ASSERT_EQ(holder->claim(), InstanceClaim::Outcome::claimed);
    EXPECT_EQ(holder->claim(), InstanceClaim::Outcome::claimed) << "taking it again keeps it";
    EXPECT_EQ(later->claim(), InstanceClaim::Outcome::heldElsewhere);
    EXPECT_EQ(later->waitForHolder(QDeadlineTimer(100ms)).kind, Holder::Kind::silent);

    // A start that waits is woken by the publication, not by its deadline.
    const QByteArray socket("/run/user/1000/vorlith-_9.socket\xc4\xe3");
    QElapsedTimer waited;
    waited.start();
    auto waiting = std::async(std::launch::async, [&] { return later->waitForHolder(QDeadlineTimer(10s)); });
    std::this_thread::sleep_for(200ms);
    holder->publish(socket);
    const Holder seen = waiting.get();
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(seen.kind, Holder::Kind::listening);
    EXPECT_EQ(seen.socketPath, socket);
    EXPECT_TRUE(seen.thisUsers) << "the server knows the holder's process, and it is this user's";

    // The holder's connection ends (its process ends, however it ends): the claim is free once
    // the server has handled the end, which it does on its own time: until then the holder's
    // window still stands with its publication.
    holder.reset();
    Holder after;
    runUntil([&] { return (after = later->waitForHolder(QDeadlineTimer(2s))).kind != Holder::Kind::listening; }, 2s);
    EXPECT_EQ(after.kind, Holder::Kind::gone);
    EXPECT_EQ(later->claim(), InstanceClaim::Outcome::claimed);
}

// A holder whose quit is approved says so: a later start waits for it to go (woken by its end,
// not by its deadline) and takes the claim then; one whose deadline comes first hears that it
// ends, not that it starts.
TEST(X11InstanceClaim, AHolderThatEndsIsWaitedForUntilItGoes)
{
    auto holder = X11InstanceClaim::open();
    auto later = X11InstanceClaim::open();
    ASSERT_TRUE(holder && later);
    ASSERT_EQ(holder->claim(), InstanceClaim::Outcome::claimed);
    holder->publish("/run/user/1000/vorlith-_9.socket");
    holder->end();
    EXPECT_EQ(later->claim(), InstanceClaim::Outcome::heldElsewhere);
    EXPECT_EQ(later->waitForHolder(QDeadlineTimer(100ms)).kind, Holder::Kind::ending);

    QElapsedTimer waited;
    waited.start();
    auto waiting = std::async(std::launch::async, [&] { return later->waitForHolder(QDeadlineTimer(10s)); });
    std::this_thread::sleep_for(200ms);
    holder.reset();
    EXPECT_EQ(waiting.get().kind, Holder::Kind::gone);
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(later->claim(), InstanceClaim::Outcome::claimed);
}

// A later start that reads the owner while the holder ends: the owner's window goes between
// watching it and reading its mark. That is the holder's end, not another program's claim.
TEST(X11InstanceClaim, AHolderThatEndsWhileALaterStartReadsItIsGoneNotForeign)
{
    auto holder = X11InstanceClaim::open();
    auto later = X11InstanceClaim::open();
    auto observer = X11InstanceClaim::open();
    ASSERT_TRUE(holder && later && observer);
    ASSERT_EQ(holder->claim(), InstanceClaim::Outcome::claimed);
    holder->publish("/run/user/1000/vorlith-_9.socket");
    bool ended = false;
    later->betweenWatchAndRead = [&] {
        if (std::exchange(ended, true))
            return;
        holder.reset();
        // The server handles the end on its own time: wait until it has let the claim go.
        ASSERT_TRUE(runUntil([&] { return observer->waitForHolder(QDeadlineTimer(0)).kind == Holder::Kind::gone; }, 5s));
    };
    EXPECT_EQ(later->waitForHolder(QDeadlineTimer(2s)).kind, Holder::Kind::gone);
    EXPECT_TRUE(ended);
    EXPECT_EQ(later->claim(), InstanceClaim::Outcome::claimed);
}

// Any client may own the selection. The holder answers a client that asks for its contents (with
// a refusal: nobody waits on it), hears when another client takes it and takes it back once that
// client goes; meanwhile a later start finds another program there, not a start of ours.
TEST(X11InstanceClaim, TheHolderRefusesReadersAndTakesItsClaimBackFromAnotherClient)
{
    auto holder = X11InstanceClaim::open();
    auto later = X11InstanceClaim::open();
    ASSERT_TRUE(holder && later);
    ASSERT_EQ(holder->claim(), InstanceClaim::Outcome::claimed);
    const QByteArray socket("/run/user/1000/vorlith-_9.socket");
    holder->publish(socket);
    std::vector<InstanceClaim::Change> changes;
    holder->keep([&](InstanceClaim::Change change) { changes.push_back(change); });

    std::unique_ptr<XcbConnection> other = XcbConnection::open();
    ASSERT_TRUE(other);
    xcb_connection_t* c = other->get();
    const xcb_atom_t selection = other->atom(X11InstanceClaim::selectionName(::getuid()).constData());
    const xcb_window_t window = other->createHiddenWindow();
    xcb_convert_selection(c, window, selection, XCB_ATOM_STRING, other->atom("VORLITH_TEST_READ"), XCB_CURRENT_TIME);
    xcb_flush(c);
    std::optional<xcb_atom_t> answer;
    EXPECT_TRUE(runUntil([&] {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
                answer = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property;
        }
        return answer.has_value();
    }, 3s)) << "a client asking for the claim was left waiting";
    EXPECT_EQ(answer.value_or(1), xcb_atom_t(XCB_ATOM_NONE)) << "the claim's contents were given out";

    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    XcbConnection::sync(c);
    EXPECT_TRUE(runUntil([&] { return changes == std::vector{InstanceClaim::Change::lost}; }, 3s));
    EXPECT_EQ(later->waitForHolder(QDeadlineTimer(0)).kind, Holder::Kind::foreign);

    other.reset(); // that client goes
    EXPECT_TRUE(runUntil([&] { return changes.size() == 2; }, 3s));
    EXPECT_EQ(changes, (std::vector{InstanceClaim::Change::lost, InstanceClaim::Change::retaken}));
    const Holder back = later->waitForHolder(QDeadlineTimer(1s));
    EXPECT_EQ(back.kind, Holder::Kind::listening);
    EXPECT_EQ(back.socketPath, socket);
}

// The holder reads its connection when the socket brings something. Before the event loop
// sleeps it empties only what xcb has queued already: the loop turns for the program's whole
// life, and a read at every turn would be a system call each time for nothing.
TEST(X11InstanceClaim, TheHolderReadsItsSocketOnlyWhenItHasSomething)
{
    auto holder = X11InstanceClaim::open();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->claim(), InstanceClaim::Outcome::claimed);
    holder->keep([](InstanceClaim::Change) {});
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_TRUE(dispatcher);

    const peer::Connection asker = peer::connect();
    ASSERT_TRUE(asker.connection);
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(asker.connection); });
    xcb_connection_t* c = asker.connection;
    const xcb_atom_t selection = peer::intern(c, X11InstanceClaim::selectionName(::getuid()).constData());
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, asker.screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(c, window, selection, XCB_ATOM_STRING, peer::intern(c, "VORLITH_TEST_READ"), XCB_CURRENT_TIME);
    // Answered by this round trip: the server has sent the holder the request, which now waits
    // in the holder's socket.
    XcbConnection::sync(c);
    const auto answered = [c](std::chrono::milliseconds wait) {
        return peer::pumpEvents(c, [](xcb_generic_event_t* event) {
                   return (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
               }, wait) == peer::Pumped::done;
    };

    // Turns of the loop that find nothing queued inside xcb read nothing.
    for (int turn = 0; turn < 3; ++turn)
        Q_EMIT dispatcher->aboutToBlock();
    EXPECT_FALSE(answered(300ms)) << "the loop's turn read the socket";
    // The socket's notifier does.
    bool answer = false;
    EXPECT_TRUE(runUntil([&] { return answer = answer || answered(0ms); }, 3s)) << "the request was never read";
}

TEST(X11InstanceClaim, TheSelectionIsNamedForTheUser)
{
    EXPECT_EQ(X11InstanceClaim::selectionName(1000), QByteArray("VORLITH_INSTANCE_1000"));
    EXPECT_NE(X11InstanceClaim::selectionName(1000), X11InstanceClaim::selectionName(1001));
}

} // namespace
