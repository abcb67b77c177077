// The program's alerts and the keyboard under a window manager. An alert shown while no capture
// is up is an ordinary dialog: a click on another program gives it the keyboard, and the keys
// typed there stay there and answer nothing. Over a capture, whose overlays hold the keyboard,
// the alert stands above them, takes the hold over and gives it back.
#include "app/base/AlertDialog.h"
#include "app/base/DialogAlertPresenter.h"
#include "platform/FloatingWindowsFactory.h"
#include "support/ForeignTypingWindow.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

AlertDialog* alertUp()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<AlertDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The alert is on the screen: the window manager has mapped it (and given it the keyboard, as it
// does a new window), so a click elsewhere comes after it.
bool alertOnScreen()
{
    AlertDialog* alert = alertUp();
    return alert && alert->windowHandle() && alert->windowHandle()->isExposed();
}

int xdotool(const QStringList& arguments)
{
    return X11Environment::server()->run(QStringLiteral("xdotool"), arguments);
}

// The user clicks the other program's window until the window manager has given it the
// keyboard.
bool clickInto(const ForeignTypingWindow& window)
{
    return runUntil(
        [&] {
            const QPoint at = window.centre();
            xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                     QStringLiteral("1")});
            return runUntil([&] { return window.hasKeyboard(); }, 1s);
        },
        10s);
}

} // namespace

TEST(AlertKeyboardX11, KeysTypedIntoAnotherProgramStayThereAndAnswerNothing)
{
    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    const std::shared_ptr<FloatingWindows> windows = FloatingWindowsFactory::make();
    DialogAlertPresenter presenter(windows);

    // Launch's question about update checks: Return would allow them, a consent nobody gave.
    Alert question{QStringLiteral("允许自动检查 Vorlith 更新？"), QStringLiteral("只检查新版本，不会自动安装。"),
                   {QStringLiteral("允许"), QStringLiteral("手动检查")}};
    question.escapeButton = 1;
    question.mayGoUnanswered = true;
    bool clicked = false;
    bool stood = false;
    bool grabbed = true;
    QTimer::singleShot(0, [&] {
        if (!runUntil(alertOnScreen, 10s))
            return;
        EXPECT_FALSE(alertUp()->windowFlags().testFlag(Qt::BypassWindowManagerHint)) << "above the window manager";
        clicked = clickInto(terminal);
        if (clicked) {
            xdotool({QStringLiteral("type"), QStringLiteral("echo hello")});
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            runUntil([&] { return terminal.typed() == QStringLiteral("echo hello\n"); }, 5s);
            stood = alertUp() != nullptr;
            grabbed = keyboardGrabbedElsewhere();
            spin(300ms); // let the picture settle before it is kept
            saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                          QStringLiteral("alert-keyboard-typing-elsewhere"));
        }
        presenter.dismissNotices(); // a termination ends the question unanswered
    });
    const int answer = presenter.run(question);
    ASSERT_TRUE(clicked) << "the other program never got the keyboard";
    EXPECT_EQ(terminal.typed(), QStringLiteral("echo hello\n"));
    EXPECT_TRUE(stood) << "a key typed into the other program answered the alert";
    EXPECT_FALSE(grabbed) << "the alert held the keyboard";
    EXPECT_EQ(answer, Alert::unanswered);

    // Over a capture: an overlay holds the keyboard. The alert stands above it, takes the hold
    // over (Return, typed anywhere, answers it) and gives it back.
    QWidget overlay;
    overlay.setGeometry(0, 0, 400, 300);
    windows->place(&overlay, WindowLevel::captureOverlay, true);
    windows->show(&overlay);
    windows->activate(&overlay);
    windows->holdKeyboard(&overlay);
    ASSERT_TRUE(runUntil([&] { return windows->keyboardGrabWindow() == &overlay; }, 5s));
    bool bypasses = false;
    bool tookTheHold = false;
    QTimer::singleShot(0, [&] {
        if (!runUntil([&] { return alertUp() && windows->keyboardGrabWindow() == alertUp(); }, 5s))
            return;
        tookTheHold = true;
        bypasses = alertUp()->windowFlags().testFlag(Qt::BypassWindowManagerHint);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        if (!runUntil([] { return alertUp() == nullptr; }, 5s))
            alertUp()->done(Alert::secondButton);
    });
    const int notice = presenter.run({QStringLiteral("暂时无法保留最近截图"), QString(), {QStringLiteral("知道了")}});
    EXPECT_TRUE(tookTheHold);
    EXPECT_TRUE(bypasses);
    EXPECT_EQ(notice, Alert::firstButton);
    EXPECT_TRUE(runUntil([&] { return windows->keyboardGrabWindow() == &overlay; }, 5s)) << "the hold was not given back";
    windows->releaseKeyboard(&overlay);
}
