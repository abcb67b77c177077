#include "CoordinatorFixture.h"

#include "app/shell/quit/TerminationSignals.h"
#include "support/TestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

TEST(CoordinatorQuit, QuitInsideANestedLoopWaitsForItsEnd)
{
    CoordinatorFixture f;
    AppCoordinator& c = f.make();
    // The quit asked from inside a menu's loop: the program's own loop must end only after it.
    int exitCode = -1;
    bool nestedEndedFirst = false;
    QEventLoop outer;
    QTimer::singleShot(0, [&] {
        QEventLoop nested;
        QTimer::singleShot(0, [&] { c.quitApplication(); });
        QTimer::singleShot(150, &nested, [&] {
            nestedEndedFirst = true;
            nested.quit();
        });
        nested.exec();
    });
    QTimer::singleShot(5000, &outer, [&] { outer.exit(99); });
    exitCode = outer.exec();
    EXPECT_TRUE(nestedEndedFirst);
    EXPECT_EQ(exitCode, 0);
}

// A quit asked while a notice is up (an alert whose one button only acknowledges) ends the
// notice and then the program; it no longer waits for someone to come and press the button.
// Launch's question about update checks is not asked once a quit is pending.
TEST(CoordinatorQuit, QuitDuringANoticeEndsTheNoticeThenTheProgram)
{
    CoordinatorFixture f;
    AppCoordinator& c = f.make();
    bool dismissedBeforeItsTime = false;
    f.alerts->whileShown = [&](const Alert&) {
        // The presenter's own loop, ended by dismissing notices (or after 3 s).
        QEventLoop nested;
        f.alerts->onDismiss = [&] {
            dismissedBeforeItsTime = true;
            nested.quit();
        };
        QTimer::singleShot(0, [&] { c.quitApplication(); });
        QTimer::singleShot(3000, &nested, [&] { nested.quit(); });
        nested.exec();
        f.alerts->onDismiss = nullptr;
    };
    EXPECT_TRUE(c.canPresentUpdate());
    bool mayAskAfterTheNotice = true;
    QEventLoop outer;
    QTimer::singleShot(0, [&] {
        c.environment.showError(QStringLiteral("设置需要检查"), QStringLiteral("说明"), false);
        // Where launch goes on to ask about update checks.
        mayAskAfterTheNotice = c.canPresentUpdate();
    });
    QTimer::singleShot(5000, &outer, [&] { outer.exit(99); });
    EXPECT_EQ(outer.exec(), 0);
    EXPECT_TRUE(dismissedBeforeItsTime);
    EXPECT_EQ(f.alerts->shown.size(), 1u);
    EXPECT_FALSE(mayAskAfterTheNotice) << "nothing more is asked while the quit is pending";
}

TEST(TerminationSignals, ASignalArrivesOnTheEventLoop)
{
    TerminationSignals signals_;
    ASSERT_TRUE(signals_.isInstalled());
    std::vector<int> received;
    signals_.onSignal = [&](int signal) { received.push_back(signal); };
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP}));
}
