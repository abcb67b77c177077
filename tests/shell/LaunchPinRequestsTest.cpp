// The launch's own files and the pin requests that come while they are pinned.
#include "app/shell/instance/InstanceChannel.h"
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "app/shell/pinrequests/PinServiceProvider.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace vorlith {
namespace {

// A provider whose imports start, or are refused, as the test says, and end when it says.
struct LaunchRoad {
    explicit LaunchRoad(QStringList launchFiles, std::optional<PinServiceProvider::Refusal> refusal = {})
        : refusal(std::move(refusal))
        , launch{services, std::move(launchFiles), [this](const QString& message) { notices << message; }}
    {
    }

    std::optional<PinServiceProvider::Refusal> refusal;
    QList<QStringList> imported; // the entries of each import started, in order
    QList<QUuid> open;           // their request ids, until ended
    QStringList notices;
    QList<QJsonObject> toRoad;
    PinServiceProvider services{[this](const QList<QUrl>& urls, const PinOriginContext&) {
                                    QStringList paths;
                                    for (const QUrl& url : urls)
                                        paths << url.toLocalFile();
                                    if (!refusal)
                                        imported << paths;
                                    return refusal;
                                },
                                nullptr, [this] {
                                    PinOriginContext origin{QUuid::createUuid(), PinTrigger::service};
                                    open << origin.id;
                                    return origin;
                                }};
    LaunchPinRequests launch;
    LaunchPinRequests::Handler handler = launch.handler([this](const QJsonObject& request) {
        toRoad << request;
        return InstanceChannel::refused(PinServiceProvider::refusedMessage());
    });

    void endImport() { services.finishRequest(open.takeFirst()); }
};

TEST(LaunchPinRequests, RequestsWhileTheLaunchsFilesArePinnedFollowThemThenTheRoadDecides)
{
    LaunchRoad road({QStringLiteral("/launch.png")});
    // Two starts that lost the race, one before the launch's files went to the road: taken, held,
    // not refused as busy, and never ahead of the launch's own.
    EXPECT_EQ(road.handler(InstanceChannel::pinRequestOf({QStringLiteral("/b.png")})), InstanceChannel::accepted());
    road.launch.begin();
    EXPECT_TRUE(road.launch.launching());
    EXPECT_EQ(road.handler(InstanceChannel::pinRequestOf({QStringLiteral("/c.png")})), InstanceChannel::accepted());
    EXPECT_EQ(road.handler(QJsonObject{{QStringLiteral("request"), InstanceChannel::pinRequest}}),
              InstanceChannel::refused(InstanceChannel::malformedMessage()));
    EXPECT_EQ(road.imported, (QList<QStringList>{{QStringLiteral("/launch.png")}}));
    EXPECT_TRUE(road.toRoad.isEmpty());

    road.endImport();
    EXPECT_FALSE(road.launch.launching());
    EXPECT_EQ(road.imported, (QList<QStringList>{{QStringLiteral("/launch.png")}, {QStringLiteral("/b.png"), QStringLiteral("/c.png")}}));
    // The held files import now: a request meets the road, busy as it really is.
    EXPECT_EQ(road.handler(InstanceChannel::pinRequestOf({QStringLiteral("/d.png")})),
              InstanceChannel::refused(PinServiceProvider::refusedMessage()));
    EXPECT_EQ(road.toRoad.size(), 1);
    EXPECT_TRUE(road.notices.isEmpty());
}

TEST(LaunchPinRequests, WithoutLaunchFilesOrWhenTheyAreRefusedRequestsGoToTheRoad)
{
    LaunchRoad plain({});
    // The launch's alerts wait for an answer, maybe long: a request before the launch ends is
    // taken and held, then pinned, never dropped as busy.
    EXPECT_EQ(plain.handler(InstanceChannel::pinRequestOf({QStringLiteral("/a.png")})), InstanceChannel::accepted());
    EXPECT_TRUE(plain.toRoad.isEmpty());
    plain.launch.begin();
    EXPECT_EQ(plain.imported, (QList<QStringList>{{QStringLiteral("/a.png")}}));
    EXPECT_TRUE(plain.notices.isEmpty());
    EXPECT_FALSE(plain.launch.launching());
    (void)plain.handler(InstanceChannel::pinRequestOf({QStringLiteral("/b.png")}));
    EXPECT_EQ(plain.toRoad.size(), 1);

    LaunchRoad refused({QStringLiteral("/launch.png")},
                       PinServiceProvider::Refusal{QStringLiteral("正在恢复置顶图片内容，请稍后再试。"), false});
    refused.launch.begin();
    EXPECT_FALSE(refused.launch.launching());
    EXPECT_EQ(refused.notices, QStringList{QStringLiteral("正在恢复置顶图片内容，请稍后再试。")});
    (void)refused.handler(InstanceChannel::pinRequestOf({QStringLiteral("/b.png")}));
    EXPECT_EQ(refused.toRoad.size(), 1);

    LaunchRoad nothing({QStringLiteral("https://example.com/a.png")});
    nothing.launch.begin();
    EXPECT_FALSE(nothing.launch.launching());
    EXPECT_EQ(nothing.notices, QStringList{PinServiceProvider::noFilesMessage()});
}

} // namespace
} // namespace vorlith
