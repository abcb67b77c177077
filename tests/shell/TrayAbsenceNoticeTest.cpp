#include "app/base/AlertDialog.h"
#include "app/shell/coordinator/TrayAbsenceNotice.h"
#include "shell/CoordinatorFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The program's own notice window up now with this message.
AlertDialog* noticeWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<AlertDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->messageLabel()->text() == TrayAbsenceNotice::message())
            return dialog;
    }
    return nullptr;
}

// A launch without a tray, past its grace, whose notification service holds its answer to the
// notice until the test gives it; false when the service was never asked.
bool launchWithTheServiceAsked(CoordinatorFixture& f)
{
    f.statusItem->available = false;
    f.trayHostGrace = 100ms;
    f.notifications->holds = true;
    f.launch();
    return runUntil([&] { return !f.notifications->held.empty(); }, 3s);
}

// Without a tray the program shows nothing at all: once, some seconds after launch, it says
// what still works, by the chords the user set: through the desktop's notification service, or
// in a window of its own where none runs. Either way a notice, not an alert: no keyboard is
// taken and nothing it names is suspended or refused meanwhile.
TEST(TrayAbsenceNotice, NoTrayAfterTheGraceIsToldOnceWithTheHotKeysAndHoldsNothing)
{
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "the desktop's notification service" : "the program's own notice");
        CoordinatorFixture f;
        f.writeSettings(R"({"schemaVersion":3,"automaticUpdateChecks":true,"loginItemInitialized":true})");
        f.statusItem->available = false;
        f.trayHostGrace = 200ms;
        f.notifications->running = service;
        AppCoordinator& c = f.launch();
        const auto told = [&] { return f.notifications->notices.size(); };
        EXPECT_EQ(told(), 0u) << "not before the grace: a tray may come a little after the program";
        ASSERT_TRUE(runUntil([&] { return told() == 1; }, 3s));
        const QString detail = TrayAbsenceNotice::detail(QStringLiteral("F1"), QStringLiteral("F2"));
        EXPECT_EQ(f.notifications->notices.back(), std::make_pair(TrayAbsenceNotice::message(), detail));
        if (service) {
            spin(200ms);
            EXPECT_FALSE(noticeWindow()) << "said twice";
        } else {
            ASSERT_TRUE(runUntil([] { return noticeWindow() != nullptr; }));
            AlertDialog* window = noticeWindow();
            EXPECT_EQ(window->informativeLabel()->text(), detail);
            EXPECT_FALSE(window->isModal());
            // Shown without the keyboard, in front of the pins, and never refusing the keyboard
            // for good: a click gives it the keyboard, and Return and Escape then answer it.
            EXPECT_EQ(f.toastScreens.windows->unaskedShowCount, 1);
            EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
            EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        }
        EXPECT_TRUE(f.alerts->shown.empty()) << "an alert, which takes the keyboard";
        EXPECT_FALSE(f.suspended(ShortcutAction::capture));
        EXPECT_FALSE(f.suspended(ShortcutAction::pin));
        EXPECT_TRUE(c.captureMenuItem()->isEnabled());
        EXPECT_TRUE(c.canPresentUpdate());
        spin(1s);
        EXPECT_EQ(told(), 1u);
        if (AlertDialog* window = noticeWindow())
            window->buttons().front()->click();
        EXPECT_TRUE(runUntil([] { return noticeWindow() == nullptr; }));
    }
}

// A tray host that starts after the notice docks the icon, and the notice, which says no tray
// was found, goes with it: the own window closes, the service's notice is closed. It names only
// the chords the system holds for us.
TEST(TrayAbsenceNotice, TheNoticeGoesWhenATrayHostComesAndNamesOnlyWorkingChords)
{
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "the desktop's notification service" : "the program's own notice");
        CoordinatorFixture f;
        f.writeSettings(R"({"schemaVersion":3,"automaticUpdateChecks":true,"loginItemInitialized":true})");
        f.hotKeys->taken.insert({122, 0}); // another program holds F1
        f.statusItem->available = false;
        f.trayHostGrace = 100ms;
        f.notifications->running = service;
        f.launch();
        ASSERT_TRUE(runUntil([&] { return !f.notifications->notices.empty(); }, 3s));
        EXPECT_EQ(f.notifications->notices.back().second, TrayAbsenceNotice::detail(QString(), QStringLiteral("F2")));
        EXPECT_FALSE(f.notifications->notices.back().second.contains(QStringLiteral("F1")));
        if (!service) {
            ASSERT_TRUE(runUntil([] { return noticeWindow() != nullptr; }));
        }

        EXPECT_EQ(f.notifications->open, service ? 1 : 0);
        f.statusItem->hostAppears();
        EXPECT_EQ(f.notifications->open, 0);
        EXPECT_TRUE(runUntil([] { return noticeWindow() == nullptr; })) << "the notice outlived the missing tray";
    }
}

// A tray host that comes after the service was asked and before it answered that it shows the
// notice: the notice it shows is closed at once.
TEST(TrayAbsenceNotice, ANoticeShownAfterTheTrayCameIsClosed)
{
    CoordinatorFixture f;
    ASSERT_TRUE(launchWithTheServiceAsked(f));
    f.statusItem->hostAppears();
    f.notifications->held.back()(true);
    EXPECT_EQ(f.notifications->open, 0);
}

// A tray host that comes while the service is being asked: the own notice is not shown.
TEST(TrayAbsenceNotice, ATrayThatComesWhileTheServiceAnswersIsNoCause)
{
    CoordinatorFixture f;
    ASSERT_TRUE(launchWithTheServiceAsked(f));
    f.statusItem->available = true; // before the service says it shows nothing
    f.notifications->held.back()(false);
    spin(300ms);
    EXPECT_FALSE(noticeWindow());
}

TEST(TrayAbsenceNotice, ATrayThatComesInTimeIsNoCauseAndAnAlertThatIsUpIsWaitedFor)
{
    CoordinatorFixture f;
    f.statusItem->available = false;
    f.trayHostGrace = 300ms;
    f.launch();
    f.statusItem->available = true;
    spin(800ms);
    EXPECT_TRUE(f.notifications->notices.empty());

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
