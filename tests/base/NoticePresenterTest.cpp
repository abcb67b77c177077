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
    NoticePresenter notices(service, nullptr);
    const NoticePresenter::Notice first = notices.show(QStringLiteral("一"), QStringLiteral("说明"));
    const NoticePresenter::Notice second = notices.show(QStringLiteral("二"), QStringLiteral("说明"));
    // The test waits until the fake reports both notices open before withdrawing either.
    ASSERT_TRUE(runUntil([&] { return service->open == 2; }));
    notices.withdraw(first);
    // Only the second notice's service number, 2, may remain shown.
    EXPECT_EQ(service->shown, std::set<quint64>{2}) << "the second notice was closed with the first";
    notices.withdraw(second);
    EXPECT_TRUE(service->shown.empty());

    SCOPED_TRACE("its own window, where no service runs");
    // With no service the presenter falls back to its own window, which here must keep showing the
    // latest notice until that one is withdrawn.
    NoticePresenter own(nullptr, nullptr);
    const NoticePresenter::Notice earlier = own.show(QStringLiteral("一"), QStringLiteral("说明"));
    const NoticePresenter::Notice shown = own.show(QStringLiteral("二"), QStringLiteral("说明"));
    ASSERT_TRUE(own.window());
    own.withdraw(earlier);
    EXPECT_TRUE(own.window()) << "an earlier notice's withdrawal closed the one shown now";
    own.withdraw(shown);
    EXPECT_FALSE(own.window());
}

// A notice that ended (withdrawn, refused by the service, untrue when it answered) leaves
// nothing behind; one withdrawn before the service answered is closed by the answer, never shown.
TEST(NoticePresenter, AnEndedNoticeLeavesNothingBehind)
{
    auto service = std::make_shared<FakeDesktopNotifications>();
    // One presenter serves every block, so each block must leave no service number behind for the
    // next to start from zero.
    NoticePresenter notices(service, nullptr);
    {
        SCOPED_TRACE("shown, then withdrawn");
        const NoticePresenter::Notice notice = notices.show(QStringLiteral("一"), QStringLiteral("说明"));
        ASSERT_TRUE(runUntil([&] { return service->open == 1; }));
        EXPECT_EQ(notices.serviceNoticeCount(), 1u) << "a notice still up lost its number";
        notices.withdraw(notice);
        EXPECT_EQ(notices.serviceNoticeCount(), 0u);
    }
    {
        SCOPED_TRACE("untrue when the service answered");
        // The third argument is asked when the service answers; returning false drops the notice
        // instead of keeping it shown.
        notices.show(QStringLiteral("二"), QStringLiteral("说明"), [] { return false; });
        // Two notices in all have now reached the fake, and the count is back to zero.
        ASSERT_TRUE(runUntil([&] { return service->notices.size() == 2 && notices.serviceNoticeCount() == 0; }));
        EXPECT_TRUE(service->shown.empty());
    }
    {
        SCOPED_TRACE("withdrawn before the service answered");
        // holds makes the fake keep each answer in held, so the withdrawal happens before any
        // answer arrives.
        service->holds = true;
        const NoticePresenter::Notice notice = notices.show(QStringLiteral("三"), QStringLiteral("说明"));
        notices.withdraw(notice);
        ASSERT_EQ(service->held.size(), 1u);
        // Answers the held request as a success, after the withdrawal.
        service->held.front()(true);
        EXPECT_TRUE(service->shown.empty()) << "a withdrawn notice stayed up when the service answered late";
        EXPECT_EQ(notices.serviceNoticeCount(), 0u);
        // Restores the fake's normal answering for the block that follows.
        service->held.clear();
        service->holds = false;
    }
    {
        SCOPED_TRACE("refused by the service: its own window instead");
        // A fake that is not running refuses the notice; the fallback window appears only after
        // the event loop runs, so the test waits for it.
        service->running = false;
        const NoticePresenter::Notice notice = notices.show(QStringLiteral("四"), QStringLiteral("说明"));
        ASSERT_TRUE(runUntil([&] { return notices.window() != nullptr; }));
        EXPECT_EQ(notices.serviceNoticeCount(), 0u);
        notices.withdraw(notice);
        EXPECT_FALSE(notices.window());
    }
}
