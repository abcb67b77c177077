// The notice presenter takes back only the notice it is asked to, through the desktop's
// service or its own window.
#include "app/base/NoticePresenter.h"
#include "support/FakeDesktopNotifications.h"
#include "support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace vorlith;
using namespace vorlith::test;

TEST(NoticePresenter, WithdrawTakesBackOnlyTheNoticeAsked)
{
    SCOPED_TRACE("through the desktop's service");
    auto service = std::make_shared<FakeDesktopNotifications>();
    NoticePresenter notices(service);
    const NoticePresenter::Notice first = notices.show(QStringLiteral("一"), QStringLiteral("说明"));
    const NoticePresenter::Notice second = notices.show(QStringLiteral("二"), QStringLiteral("说明"));
    ASSERT_TRUE(runUntil([&] { return service->open == 2; }));
    notices.withdraw(first);
    EXPECT_EQ(service->shown, std::set<quint64>{2}) << "the second notice was closed with the first";
    notices.withdraw(second);
    EXPECT_TRUE(service->shown.empty());

    SCOPED_TRACE("its own window, where no service runs");
    NoticePresenter own(nullptr);
    const NoticePresenter::Notice earlier = own.show(QStringLiteral("一"), QStringLiteral("说明"));
    const NoticePresenter::Notice shown = own.show(QStringLiteral("二"), QStringLiteral("说明"));
    ASSERT_TRUE(own.window());
    own.withdraw(earlier);
    EXPECT_TRUE(own.window()) << "an earlier notice's withdrawal closed the one shown now";
    own.withdraw(shown);
    EXPECT_FALSE(own.window());
}
