// The launch's two alerts (another program holds F1, and the settings file cannot be read) while
// the user types in another program, under each window manager: the pin hot key pressed while
// the first waits brings it forward with the keyboard, the press's own time going with the
// activation (KWin refuses one without); an alert that follows at once one the user answered
// with the keyboard keeps the keyboard, so the user's next Return answers it rather than reach
// the program typed in before. The pin key's request is carried out once both are answered.
#include "shell/WaitingLaunch.h"
#include "support/ForeignTypingWindow.h"
#include "support/X11ClipboardPeer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

void saveAlertsScreen(const QString& step)
{
    saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                  QStringLiteral("launch-alerts-x11-%1-%2")
                      .arg(QString::fromStdString(X11Environment::server()->options().windowManagerProgram), step));
}

int xdotoolKey(const char* key)
{
    return X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)});
}

// An alert of the program other than `earlier`, once one is up.
QString alertOtherThan(const QString& earlier)
{
    QString found;
    runUntil(
        [&] {
            const QStringList shown = programAlertWindows();
            found = shown.size() == 1 && shown.front() != earlier ? shown.front() : QString();
            return !found.isEmpty();
        },
        30s);
    return found;
}

} // namespace

TEST(LaunchAlertsX11, APinKeyBringsTheAlertForwardAndTheNextAlertKeepsTheKeyboard)
{
    WaitingLaunch launch;
    launch.corruptSettings();
    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    QImage copied(57, 39, QImage::Format_RGB32);
    copied.fill(Qt::darkRed);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    copied.save(&buffer, "PNG");
    X11ClipboardPeer::Options clipboard;
    clipboard.offers = {{QByteArray("image/png"), png}};
    X11ClipboardPeer owner(clipboard);
    ASSERT_TRUE(owner.start(X11Environment::server()->display()));

    // The user turns to the terminal after the alert came, and types a line there without its
    // Return: the user's last act before the hot key is elsewhere, and KWin weighs an activation
    // against it. Under i3 a click on another window gives the waiting alert the keyboard (i3
    // takes our restack of the alert above the pins for an activation): there the terminal is
    // clicked before the program starts.
    const bool clickAfter = X11Environment::server()->options().windowManagerProgram != "i3";
    if (!clickAfter) {
        ASSERT_TRUE(clickForKeyboard(terminal)) << "the terminal never got the keyboard";
    }
    ASSERT_TRUE(launch.start());
    const QStringList first = programAlertWindows();
    ASSERT_EQ(first.size(), 1);
    if (clickAfter) {
        ASSERT_TRUE(clickForKeyboard(terminal)) << "the terminal never got the keyboard";
    }
    ASSERT_TRUE(terminal.hasKeyboard()) << "the alert has the keyboard";
    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                                       QStringLiteral("15"), QStringLiteral("echo second-return")}),
              0);
    ASSERT_TRUE(runUntil([&] { return terminal.typed() == QStringLiteral("echo second-return"); }, 10s))
        << terminal.typed().toStdString();
    ASSERT_EQ(programAlertWindows(), first) << "a key typed into the terminal answered the alert";
    saveAlertsScreen(QStringLiteral("1-alert-beside-the-terminal"));

    // The pin key: the alert comes forward with the keyboard.
    ASSERT_EQ(xdotoolKey("F2"), 0);
    EXPECT_TRUE(runUntil([&] { return focusedWindowId() == first.front(); }, 10s))
        << "the pin key did not bring the alert forward; the keyboard is in " << focusedWindowId().toStdString();
    saveAlertsScreen(QStringLiteral("2-brought-forward"));

    // Return answers it; the settings alert follows with the keyboard.
    ASSERT_EQ(xdotoolKey("Return"), 0);
    const QString second = alertOtherThan(first.front()); // "设置需要检查"
    ASSERT_FALSE(second.isEmpty()) << "no second alert";
    EXPECT_TRUE(runUntil([&] { return focusedWindowId() == second; }, 10s))
        << "the second alert came without the keyboard; it is in " << focusedWindowId().toStdString();
    saveAlertsScreen(QStringLiteral("3-second-alert"));
    ASSERT_EQ(xdotoolKey("Return"), 0);
    EXPECT_TRUE(runUntil([] { return programAlertWindows().isEmpty(); }, 10s)) << "Return did not answer the second alert";

    // What the pin key asked, once both are answered.
    EXPECT_TRUE(runUntil([&] { return WaitingLaunch::pinsOfSize(copied.size()) == 1; }, 15s)) << "the pin key's request was lost";
    saveAlertsScreen(QStringLiteral("4-pinned-after-both"));
    // Nothing of either Return reached the terminal: the keys went where the server had the
    // keyboard as xdotool sent them, and the terminal reads its events after a round trip.
    EXPECT_EQ(terminal.typed(), QStringLiteral("echo second-return"));
}
