#include "app/shell/coordinator/TrayAbsenceNotice.h"
#include "shell/CoordinatorFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Without a tray the program shows nothing at all: once, some seconds after launch, it says
// what still works, by the chords the user set.
TEST(TrayAbsenceNotice, NoTrayAfterTheGraceIsToldOnceWithTheHotKeys)
{
    CoordinatorFixture f;
    f.statusItem->available = false;
    f.trayHostGrace = 200ms;
    f.launch();
    const auto told = [&] { return f.alertMessages().count(TrayAbsenceNotice::message()); };
    EXPECT_EQ(told(), 0) << "not before the grace: a tray may come a little after the program";
    ASSERT_TRUE(runUntil([&] { return told() == 1; }, 3s)) << f.alertMessages().join(QLatin1Char('|')).toStdString();
    const Alert& notice = f.alerts->shown.back();
    EXPECT_EQ(notice.informativeText, TrayAbsenceNotice::detail(QStringLiteral("F1"), QStringLiteral("F2")));
    EXPECT_EQ(notice.buttons, QStringList{QStringLiteral("知道了")});
    spin(1s);
    EXPECT_EQ(told(), 1);
}

TEST(TrayAbsenceNotice, ATrayThatComesInTimeIsNoCauseAndAnAlertThatIsUpIsWaitedFor)
{
    CoordinatorFixture f;
    f.statusItem->available = false;
    f.trayHostGrace = 300ms;
    f.launch();
    f.statusItem->available = true;
    spin(800ms);
    EXPECT_FALSE(f.alertMessages().contains(TrayAbsenceNotice::message()));

    bool busy = true;
    int said = 0;
    TrayAbsenceNotice waiting(100ms, {[] { return false; }, [&] { return !busy; }, [&] { ++said; }});
    spin(500ms);
    EXPECT_EQ(said, 0) << "said while an alert was up";
    busy = false;
    EXPECT_TRUE(runUntil([&] { return said == 1; }, 3s));
    spin(1500ms);
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(waiting.said());
}

} // namespace
} // namespace vorlith
