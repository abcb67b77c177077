// What the user asks of the program while its launch's alert waits for an answer: every request
// is carried out once the alert is answered, in the order made, each after the one before; a
// `vorlith --pin` start waits to say what became of its file, and says so when the program quits
// before pinning it.
#include "app/shell/instance/PinRequestClient.h"
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "shell/WaitingLaunch.h"
#include "support/X11ClipboardPeer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

void saveHeldScreen(const QString& step)
{
    saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("held-requests-x11-") + step);
}

QByteArray pngOf(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int monitorWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return qRound(screen->geometry().width() * screen->devicePixelRatio());
}

bool settingsShown()
{
    return !visibleWindowsFound(QStringLiteral("--name"), QStringLiteral("^Vorlith 设置$")).isEmpty();
}

} // namespace

// F2 (the clipboard's picture), `vorlith --pin a.png`, the menu's 截图, `vorlith --pin b.png` and
// the menu's 设置… while the alert waits: nothing happens under the alert; once it is answered,
// both pictures are pinned, then the capture opens (b waits for it), then b is pinned once the
// capture ends, then the settings window opens. Each start ends 0 once its file is pinned.
TEST(HeldRequestsX11, EveryRequestWhileTheLaunchAlertWaitsIsCarriedOutInOrderOnceItIsAnswered)
{
    WaitingLaunch launch;
    const QSize copied(61, 41), first(43, 29), second(37, 23);
    X11ClipboardPeer::Options clipboard;
    clipboard.offers = {{QByteArray("image/png"), pngOf(copied, Qt::darkYellow)}};
    X11ClipboardPeer owner(clipboard);
    ASSERT_TRUE(owner.start(X11Environment::server()->display()));
    ASSERT_TRUE(launch.start());

    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("F2")}), 0);
    TestProcess& a = launch.pinStart(launch.picture(QStringLiteral("a.png"), first, Qt::darkCyan));
    EXPECT_TRUE(launch.toldItWaits(a)) << launch.said(a).toStdString();
    ASSERT_TRUE(launch.choose({QStringLiteral("Down"), QStringLiteral("Return")})); // 截图
    TestProcess& b = launch.pinStart(launch.picture(QStringLiteral("b.png"), second, Qt::darkMagenta));
    EXPECT_TRUE(launch.toldItWaits(b)) << launch.said(b).toStdString();
    // 设置… is fourth from the bottom: 退出 Vorlith, 关于 Vorlith, 检查更新…, 设置….
    ASSERT_TRUE(launch.choose({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                               QStringLiteral("Return")}));

    // Nothing of it under the alert.
    ASSERT_TRUE(programAndWindowManagerCaughtUp(launch.socketPath()));
    EXPECT_FALSE(programAlertWindows().isEmpty());
    EXPECT_EQ(WaitingLaunch::pinsOfSize(copied) + WaitingLaunch::pinsOfSize(first), 0);
    EXPECT_EQ(programOverlaysShown(monitorWidth()), 0);
    EXPECT_FALSE(settingsShown());
    EXPECT_EQ(a.state(), QProcess::Running) << "a start held while the alert waits ended before its file was pinned";
    EXPECT_EQ(b.state(), QProcess::Running);
    saveHeldScreen(QStringLiteral("1-asked-under-the-alert"));

    ASSERT_TRUE(pressProgramNoticeButton());
    ASSERT_TRUE(runUntil([] { return programAlertWindows().isEmpty(); }, 10s)) << "the alert was not answered";

    // The pin key's picture and a.png, then the capture; b waits for the capture.
    ASSERT_TRUE(runUntil([&] { return programOverlaysShown(monitorWidth()) > 0; }, 20s)) << "the menu's 截图 was lost";
    EXPECT_EQ(WaitingLaunch::pinsOfSize(copied), 1) << "the pin key's request was lost";
    EXPECT_EQ(WaitingLaunch::pinsOfSize(first), 1) << "a.png was not pinned before the capture";
    EXPECT_EQ(WaitingLaunch::pinsOfSize(second), 0) << "b.png was pinned ahead of the capture asked before it";
    EXPECT_FALSE(settingsShown());
    ASSERT_TRUE(WaitingLaunch::ended(a));
    EXPECT_EQ(a.exitCode(), 0) << launch.said(a).toStdString();
    EXPECT_EQ(b.state(), QProcess::Running) << launch.said(b).toStdString();
    saveHeldScreen(QStringLiteral("2-capture-after-two-pins"));

    // The capture ends with Escape once it holds the keyboard.
    ASSERT_TRUE(runUntil([] { return focusedTopLevel() != 0 && keyboardGrabbedElsewhere(); }, 10s));
    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return programOverlaysShown(monitorWidth()) == 0; }, 10s));
    EXPECT_TRUE(runUntil([&] { return WaitingLaunch::pinsOfSize(second) == 1; }, 15s)) << "b.png was lost";
    ASSERT_TRUE(WaitingLaunch::ended(b));
    EXPECT_EQ(b.exitCode(), 0) << launch.said(b).toStdString();
    EXPECT_TRUE(runUntil(settingsShown, 15s)) << "the menu's 设置… was lost";
    saveHeldScreen(QStringLiteral("3-settings-last"));
}

// A start whose file waits for the alert's answer, then the program quits (the tray menu's
// 退出 Vorlith, or a termination): the start does not end 0, and says that the program ended
// before it pinned the file.
TEST(HeldRequestsX11, AStartHeldWhileTheAlertWaitsSaysSoWhenTheProgramQuitsFirst)
{
    const char* ways[] = {"退出 Vorlith", "SIGTERM"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        WaitingLaunch launch;
        ASSERT_TRUE(launch.start());
        const QSize size(47, 31);
        TestProcess& start = launch.pinStart(launch.picture(QStringLiteral("c.png"), size, Qt::darkGreen));
        EXPECT_TRUE(launch.toldItWaits(start)) << launch.said(start).toStdString();
        if (QByteArray(way) == "SIGTERM")
            ASSERT_EQ(::kill(pid_t(launch.program.processId()), SIGTERM), 0);
        else
            ASSERT_TRUE(launch.choose({QStringLiteral("Up"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitingLaunch::ended(launch.program)) << "the program did not quit";
        EXPECT_EQ(launch.program.exitCode(), 0);
        ASSERT_TRUE(WaitingLaunch::ended(start)) << "the start went on waiting for a program that has gone";
        EXPECT_EQ(start.exitCode(), 1);
        EXPECT_TRUE(launch.said(start).contains(PinRequestClient::abandonedMessage())) << launch.said(start).toStdString();
        EXPECT_EQ(WaitingLaunch::pinsOfSize(size), 0);
    }
}
