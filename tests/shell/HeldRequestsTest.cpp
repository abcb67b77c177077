// What the user asks while the program cannot take it yet (its launch, its alerts waiting), and
// the `--pin` starts among it: held in order, carried out one after the other.
#include "app/shell/coordinator/HeldRequests.h"
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "app/shell/pinrequests/PinServiceProvider.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimer>

namespace vorlith {
namespace {

using namespace test;

// Turns of the event loop, each waited for by a call queued behind everything before it: enough
// for all that can be carried out now (one request a turn) to have been.
void turns(int count = 10)
{
    for (int i = 0; i < count; ++i) {
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        ASSERT_TRUE(runUntil([&] { return turned; }));
    }
}

// Requests that write their name into `done`, a program that is busy while `busy` says so.
struct Held {
    bool busy = false;
    QStringList done;
    HeldRequests requests{[this] { return busy; }};

    HeldRequests::Request request(const QString& kind, bool repeatIsOne = false, bool makesBusy = false)
    {
        return {kind, [this, kind, makesBusy] {
                    done << kind;
                    busy = busy || makesBusy;
                },
                repeatIsOne};
    }
    // The program's work ends, as refreshAfterChange() tells it.
    void workEnds()
    {
        busy = false;
        requests.programChanged();
    }
    void settle() { turns(); }
};

TEST(HeldRequests, CarriedOutInTheOrderAskedEachOnceTheOneBeforeIsDone)
{
    Held held;
    EXPECT_TRUE(held.requests.holding()) << "the launch holds from the start";
    held.requests.hold(held.request(QStringLiteral("hotkey.pin"), true, true));
    held.requests.hold(held.request(QStringLiteral("hotkey.pin"), true, true)); // pressed again: one
    held.requests.hold(held.request(QStringLiteral("instance.pin"), false, true));
    held.requests.hold(held.request(QStringLiteral("instance.pin"), false, true)); // another start: its own
    held.requests.hold(held.request(QStringLiteral("menu.settings"), true));
    held.requests.hold(held.request(QStringLiteral("menu.capture"), true, true));
    held.settle();
    EXPECT_TRUE(held.done.isEmpty()) << "carried out before the launch was over";

    held.requests.release();
    EXPECT_TRUE(held.done.isEmpty()) << "carried out inside the launch's own step";
    EXPECT_TRUE(runUntil([&] { return held.done.size() == 1; }));
    held.settle();
    EXPECT_EQ(held.done, QStringList{QStringLiteral("hotkey.pin")}) << "the next one did not wait for the pin";
    EXPECT_TRUE(held.requests.holding());

    held.workEnds();
    EXPECT_TRUE(runUntil([&] { return held.done.size() == 2; }));
    held.workEnds();
    EXPECT_TRUE(runUntil([&] { return held.done.size() == 3; }));
    held.workEnds();
    // The settings window keeps nothing busy: the capture follows at once.
    EXPECT_TRUE(runUntil([&] { return held.done.size() == 5; }));
    EXPECT_EQ(held.done, (QStringList{QStringLiteral("hotkey.pin"), QStringLiteral("instance.pin"), QStringLiteral("instance.pin"),
                                      QStringLiteral("menu.settings"), QStringLiteral("menu.capture")}));
    // What comes while the last one's work runs still follows it.
    EXPECT_TRUE(held.requests.holding());
    held.requests.hold(held.request(QStringLiteral("hotkey.pin"), true));
    held.settle();
    EXPECT_EQ(held.done.size(), 5);
    held.workEnds();
    EXPECT_TRUE(runUntil([&] { return held.done.size() == 6; }));
    held.settle();
    EXPECT_FALSE(held.requests.holding()) << "all done and the program free: nothing more is held";
}

TEST(HeldRequests, NothingAskedDuringTheLaunchHoldsNothingAfterItAndAQuitDropsTheRest)
{
    Held quiet;
    quiet.requests.release();
    EXPECT_FALSE(quiet.requests.holding());

    Held quitting;
    quitting.requests.hold(quitting.request(QStringLiteral("instance.pin"), false, true));
    quitting.requests.hold(quitting.request(QStringLiteral("menu.capture")));
    quitting.busy = true; // the quit's own review
    quitting.requests.release();
    quitting.settle();
    quitting.requests.drop();
    quitting.workEnds();
    quitting.settle();
    EXPECT_TRUE(quitting.done.isEmpty());
    EXPECT_FALSE(quitting.requests.holding());
}

// A provider whose imports start, or are refused, as the test says.
struct StartRoad {
    explicit StartRoad(QStringList launchFiles, std::optional<PinServiceProvider::Refusal> refusal = {})
        : refusal(std::move(refusal))
        , launch{held, services, std::move(launchFiles), [this](const QString& message) { notices << message; },
                 [this] { return alertWaits; }}
    {
    }

    bool busy = false;
    bool alertWaits = true;
    HeldRequests held{[this] { return busy; }};
    std::optional<PinServiceProvider::Refusal> refusal;
    QList<QStringList> imported; // the entries of each import started, in order
    QStringList notices;
    QList<QJsonObject> toRoad;
    QList<QJsonObject> later;    // the last answers the held starts got, in order
    PinServiceProvider services{[this](const QList<QUrl>& urls, const PinOriginContext&) {
                                    QStringList paths;
                                    for (const QUrl& url : urls)
                                        paths << url.toLocalFile();
                                    if (!refusal) {
                                        imported << paths;
                                        busy = true;
                                    }
                                    return refusal;
                                },
                                nullptr, [] { return PinOriginContext{QUuid::createUuid(), PinTrigger::service}; }};
    LaunchPinRequests launch;
    InstanceServer::HoldingHandler handler = launch.handler([this](const QJsonObject& request) {
        toRoad << request;
        return InstanceChannel::accepted();
    });

    QJsonObject ask(const QString& file)
    {
        return handler(InstanceChannel::pinRequestOf({file}), [this](const QJsonObject& answer) { later << answer; });
    }
    void importEnds()
    {
        busy = false;
        held.programChanged();
    }
};

TEST(LaunchPinRequests, StartsWhileRequestsAreHeldWaitAfterTheLaunchsFilesAndAreToldWhatBecameOfTheirs)
{
    StartRoad road({QStringLiteral("/launch.png")});
    // A start that lost the race, one while the alert waits: taken and told why they wait,
    // never refused as busy or pinned ahead of the launch's own.
    EXPECT_EQ(road.ask(QStringLiteral("/b.png")), InstanceChannel::held(LaunchPinRequests::waitsForAlertMessage()));
    road.alertWaits = false;
    EXPECT_EQ(road.ask(QStringLiteral("/c.png")), InstanceChannel::held(LaunchPinRequests::waitsForEarlierMessage()));
    EXPECT_EQ(road.handler(QJsonObject{{QStringLiteral("request"), InstanceChannel::pinRequest}}, {}),
              InstanceChannel::refused(InstanceChannel::malformedMessage()));
    road.held.release();
    EXPECT_TRUE(runUntil([&] { return road.imported.size() == 1; }));
    EXPECT_EQ(road.imported, (QList<QStringList>{{QStringLiteral("/launch.png")}}));
    EXPECT_TRUE(road.later.isEmpty());

    road.importEnds();
    EXPECT_TRUE(runUntil([&] { return road.imported.size() == 2; }));
    EXPECT_EQ(road.later, QList<QJsonObject>{InstanceChannel::accepted()});
    // A start made while the held ones still pin joins them.
    EXPECT_TRUE(InstanceChannel::isHeld(road.ask(QStringLiteral("/d.png"))));
    road.refusal = PinServiceProvider::Refusal{QStringLiteral("另一张图片正在输出，请先完成或取消当前输出。"), false};
    road.importEnds();
    EXPECT_TRUE(runUntil([&] { return road.later.size() == 3; }));
    // The refused one is told why, and so is the user at the pointer.
    EXPECT_EQ(road.later[1], InstanceChannel::refused(QStringLiteral("另一张图片正在输出，请先完成或取消当前输出。")));
    EXPECT_EQ(road.later[2], InstanceChannel::refused(QStringLiteral("另一张图片正在输出，请先完成或取消当前输出。")));
    EXPECT_EQ(road.notices.size(), 2);
    EXPECT_EQ(road.imported.size(), 2);
    EXPECT_TRUE(road.toRoad.isEmpty());

    // Nothing held and the program free: a request meets the road as it is.
    turns();
    EXPECT_FALSE(road.held.holding());
    EXPECT_EQ(road.ask(QStringLiteral("/e.png")), InstanceChannel::accepted());
    EXPECT_EQ(road.toRoad.size(), 1);
}

TEST(LaunchPinRequests, NoLaunchFilesOrTooManyHeld)
{
    StartRoad plain({});
    EXPECT_TRUE(InstanceChannel::isHeld(plain.ask(QStringLiteral("/a.png"))));
    // More files than one request may carry, held at once: refused with the reason.
    QStringList many;
    for (qsizetype i = 0; i < InstanceChannel::maxEntries; ++i)
        many << QStringLiteral("/%1.png").arg(i);
    EXPECT_EQ(plain.handler(InstanceChannel::pinRequestOf(many), {}), InstanceChannel::refused(PinServiceProvider::refusedMessage()));
    plain.held.release();
    EXPECT_TRUE(runUntil([&] { return plain.later.size() == 1; }));
    EXPECT_EQ(plain.imported, (QList<QStringList>{{QStringLiteral("/a.png")}}));

    StartRoad nothing({QStringLiteral("https://example.com/a.png")});
    nothing.held.release();
    EXPECT_TRUE(runUntil([&] { return !nothing.notices.isEmpty(); }));
    EXPECT_EQ(nothing.notices, QStringList{PinServiceProvider::noFilesMessage()});
}

} // namespace
} // namespace vorlith
