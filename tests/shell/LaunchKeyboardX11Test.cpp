// The program started while the user types in another program (as autostart starts it), under a
// window manager that gives new windows the keyboard. The launch's alert (another program holds
// F1) comes to the front beside the terminal but takes none of its keys; one click on the alert
// answers it. A `--pin` that started the program pins its picture once the alert is answered.
#include "app/shell/pinrequests/LaunchPinRequests.h"
#include "settings/OtherKeyGrabber.h"
#include "support/ForeignTypingWindow.h"
#include "support/ProgramHome.h"
#include "support/ProgramWindows.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// A line and its Return.
int typeLine(const QString& text)
{
    return X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                                     QStringLiteral("15"), text})
        | X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
}

void saveLaunchScreen(const QString& step)
{
    saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                  QStringLiteral("launch-keyboard-x11-%1-%2").arg(QString::fromStdString(options().windowManagerProgram), step));
}

} // namespace

TEST(LaunchKeyboardX11, TheLaunchAlertTakesNoKeysTypedElsewhereAndTheLaunchKeepsItsFile)
{
    ProgramHome home;
    const QProcessEnvironment environment = home.environment(X11Environment::server()->display());
    TrayPanel tray;
    // icewm brings a tray of its own.
    if (options().windowManagerProgram != "icewm") {
        ASSERT_TRUE(tray.start(environment));
    }
    OtherKeyGrabber other;
    ASSERT_EQ(other.grab(67, 0), 0); // F1
    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    ASSERT_TRUE(clickForKeyboard(terminal)) << "the terminal never got the keyboard";

    QImage picture(53, 37, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = home.dir.filePath(QStringLiteral("c.png"));
    ASSERT_TRUE(picture.save(file));
    TestProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VORLITH_PROGRAM), {QStringLiteral("--pin"), file});
    ASSERT_TRUE(program.waitForStarted());

    // The user goes on typing lines across the launch, and a few more once the alert is up:
    // Return among them, the key that would answer it.
    QString expected;
    int afterAlert = 0;
    for (int line = 1; line <= 60 && afterAlert < 4; ++line) {
        const QString text = QStringLiteral("line%1 of my notes").arg(line);
        ASSERT_EQ(typeLine(text), 0);
        expected += text + QLatin1Char('\n');
        if (!programAlertWindows().isEmpty())
            ++afterAlert;
    }
    ASSERT_GT(afterAlert, 0) << "no alert came";
    EXPECT_TRUE(runUntil([&] { return terminal.typed() == expected; }, 10s))
        << "typed there: " << terminal.typed().toStdString();
    EXPECT_TRUE(terminal.hasKeyboard()) << "the alert took the keyboard";
    ASSERT_FALSE(programAlertWindows().isEmpty()) << "a key typed into the terminal answered the alert";
    EXPECT_FALSE(keyboardGrabbedElsewhere()) << "the alert holds the keyboard";
    saveLaunchScreen(QStringLiteral("1-alert-beside-the-terminal"));

    // One click on its button answers it.
    ASSERT_TRUE(pressProgramNoticeButton());
    EXPECT_TRUE(runUntil([] { return programAlertWindows().isEmpty(); }, 10s)) << "one click did not answer the alert";

    // The file the program was started with is pinned now.
    const QString pin = QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(picture.width()).arg(picture.height());
    EXPECT_TRUE(runUntil([&] { return TrayPanel::tree().contains(pin); }, 15s)) << TrayPanel::tree().toStdString();
    saveLaunchScreen(QStringLiteral("2-pinned-after-the-alert"));
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill(); // its pin would have a quit ask first
    program.waitForFinished(3000);
}

// Once clicked, the alert has the keyboard like any window: Return and Escape answer it, and
// the line the user began in the terminal gets neither. What the user asks of the program while
// it waits (`vorlith --pin`) is taken and carried out once it is answered.
TEST(LaunchKeyboardX11, TheClickedLaunchAlertAnswersReturnAndEscapeAndHoldsWhatComesMeanwhile)
{
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        ProgramHome home;
        const QProcessEnvironment environment = home.environment(X11Environment::server()->display());
        TrayPanel tray;
        if (options().windowManagerProgram != "icewm") {
            ASSERT_TRUE(tray.start(environment));
        }
        OtherKeyGrabber other;
        ASSERT_EQ(other.grab(67, 0), 0); // F1
        ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
        ASSERT_TRUE(clickForKeyboard(terminal)) << "the terminal never got the keyboard";

        TestProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VORLITH_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(runUntil([] { return !programAlertWindows().isEmpty(); }, 30s)) << "no alert came";
        const QString alert = programAlertWindows().value(0);
        ASSERT_TRUE(terminal.hasKeyboard()) << "the alert took the keyboard as it came";

        // A file opened with the program while the alert waits is taken, not refused as busy:
        // its start waits, saying why, until the file is pinned.
        QImage picture(47, 31, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString file = home.dir.filePath(QStringLiteral("meanwhile.png"));
        ASSERT_TRUE(picture.save(file));
        TestProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(VORLITH_PROGRAM), {QStringLiteral("--pin"), file});
        QString said;
        ASSERT_TRUE(runUntil(
            [&] {
                said += QString::fromLocal8Bit(second.readAllStandardError());
                return said.contains(LaunchPinRequests::waitsForAlertMessage()) || second.state() == QProcess::NotRunning;
            },
            30s));
        ASSERT_EQ(second.state(), QProcess::Running) << "a --pin while the alert waits ended: " << said.toStdString();

        ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"),
                                                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                                                 QStringLiteral("echo typed-after-alert-click")}),
                  0);
        ASSERT_TRUE(runUntil([&] { return terminal.typed() == QStringLiteral("echo typed-after-alert-click"); }, 10s))
            << terminal.typed().toStdString();
        // The click on its text, away from its buttons.
        ASSERT_TRUE(runUntil(
            [&] {
                X11Environment::server()->run(QStringLiteral("xdotool"),
                                              {QStringLiteral("mousemove"), QStringLiteral("--window"), alert,
                                               QStringLiteral("200"), QStringLiteral("30"), QStringLiteral("click"),
                                               QStringLiteral("1")});
                return runUntil([&] { return focusedWindowId() == alert; }, 2s);
            },
            10s))
            << "the clicked alert never got the keyboard";
        saveLaunchScreen(QStringLiteral("3-clicked-alert-%1").arg(QLatin1String(key)));
        ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)}), 0);
        EXPECT_TRUE(runUntil([] { return programAlertWindows().isEmpty(); }, 10s)) << key << " did not answer the alert";
        EXPECT_EQ(terminal.typed(), QStringLiteral("echo typed-after-alert-click")) << "the key went to the terminal";

        const QString pin = QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(picture.width()).arg(picture.height());
        EXPECT_TRUE(runUntil([&] { return TrayPanel::tree().contains(pin); }, 15s))
            << "the file taken meanwhile was not pinned: " << TrayPanel::tree().toStdString();
        ASSERT_TRUE(runUntil([&] { return second.state() == QProcess::NotRunning || second.waitForFinished(10); }, 15s));
        EXPECT_EQ(second.exitCode(), 0) << "a --pin while the alert waits was refused: " << said.toStdString();
        EXPECT_EQ(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished(3000);
    }
}
