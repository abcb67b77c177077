// The display's instance claim against a real X server: one holder whatever the number of
// starts racing for it, its publication seen by a waiting start, and the claim freed with the
// holder's connection.
#include "platform/x11/X11InstanceClaim.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <barrier>
#include <future>
#include <thread>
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

    // The holder's connection ends (its process ends, however it ends): the claim is free once
    // the server has handled the end, which it does on its own time: until then the holder's
    // window still stands with its publication.
    holder.reset();
    Holder after;
    runUntil([&] { return (after = later->waitForHolder(QDeadlineTimer(2s))).kind != Holder::Kind::listening; }, 2s);
    EXPECT_EQ(after.kind, Holder::Kind::gone);
    EXPECT_EQ(later->claim(), InstanceClaim::Outcome::claimed);
}

TEST(X11InstanceClaim, TheSelectionIsNamedForTheUser)
{
    EXPECT_EQ(X11InstanceClaim::selectionName(1000), QByteArray("VORLITH_INSTANCE_1000"));
    EXPECT_NE(X11InstanceClaim::selectionName(1000), X11InstanceClaim::selectionName(1001));
}

} // namespace
