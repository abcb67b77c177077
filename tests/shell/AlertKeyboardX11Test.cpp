// The program's alerts and the keyboard under a window manager. An alert nobody asked for comes
// up without the keyboard: the keys typed into another program stay there and answer nothing. Over a capture, whose overlays hold the keyboard,
// the alert stands above them, takes the hold over and gives it back.
#include "app/base/AlertDialog.h"
#include "app/base/DialogAlertPresenter.h"
#include "platform/FloatingWindowsFactory.h"
#include "platform/x11/XcbConnection.h"
#include "support/AlertUp.h"
#include "support/ForeignTypingWindow.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

int xdotool(const QStringList& arguments)
{
    return X11Environment::server()->run(QStringLiteral("xdotool"), arguments);
}

// The user's click on the alert's first button (the default: rightmost, 80 × 28, 20 from the
// side and 16 from the bottom).
void clickFirstButton(AlertDialog& alert)
{
    const QPoint at = alert.mapToGlobal(QPoint(alert.width() - 20 - 40, alert.height() - 16 - 14));
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

} // namespace

TEST(AlertKeyboardX11, KeysTypedIntoAnotherProgramStayThereAndAnswerNothing)
{
    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    ASSERT_TRUE(runUntil(
        [&] {
            const QPoint at = terminal.centre();
            xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                     QStringLiteral("1")});
            return runUntil([&] { return terminal.hasKeyboard(); }, 1s);
        },
        10s))
        << "the other program never got the keyboard";
    const std::shared_ptr<FloatingWindows> windows = FloatingWindowsFactory::make();
    DialogAlertPresenter presenter(windows);

    // Launch's question about update checks, which nobody asked for: it comes up beside the
    // program the user types into, which keeps the keyboard. Return would allow the checks, a
    // consent nobody gave. One click answers it.
    const Alert question = updateQuestion();
    bool stood = false;
    bool kept = false;
    bool grabbed = true;
    QTimer::singleShot(0, [&] {
        if (!runUntil(alertOnScreen, 10s))
            return;
        EXPECT_FALSE(alertUp()->windowFlags().testFlag(Qt::BypassWindowManagerHint)) << "above the window manager";
        kept = terminal.hasKeyboard();
        xdotool({QStringLiteral("type"), QStringLiteral("echo hello")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        runUntil([&] { return terminal.typed() == QStringLiteral("echo hello\n"); }, 5s);
        stood = alertUp() != nullptr;
        grabbed = keyboardGrabbedElsewhere();
        saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                      QStringLiteral("alert-keyboard-typing-elsewhere"));
        if (!stood)
            return;
        // Once the user has seen it, one click answers it.
        runUntil([] { return !alertUp()->guardsClicks(); }, 5s);
        clickFirstButton(*alertUp());
        if (!runUntil([] { return alertUp() == nullptr; }, 5s))
            presenter.dismissNotices();
    });
    const int answer = presenter.run(question);
    EXPECT_EQ(terminal.typed(), QStringLiteral("echo hello\n"));
    EXPECT_TRUE(stood) << "a key typed into the other program answered the alert";
    EXPECT_TRUE(kept) << "the alert took the keyboard";
    EXPECT_FALSE(grabbed) << "the alert held the keyboard";
    EXPECT_EQ(answer, Alert::firstButton) << "one click on the seen question did not answer it";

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

// A guarded question the program hears of late (a loaded machine, the sanitizers; here its event
// loop stands still while the server goes on): the user turns to another program, then back to
// the question (a pager's activation), presses Return at once, waits a guard's time and presses
// Escape. The program reads the keyboard's coming back and both keys one right after the other:
// Return, pressed just as the question took the keyboard, is kept; Escape, pressed a guard's time
// after by the server's clock, answers. Measured by when the program read them, both fell
// within the guard and the question stayed.
TEST(AlertKeyboardX11, AKeyAGuardAfterTheKeyboardCameAnswersAProgramThatReadsItLate)
{
    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    ASSERT_TRUE(clickForKeyboard(terminal)) << "the other program never got the keyboard";
    const std::shared_ptr<FloatingWindows> windows = FloatingWindowsFactory::make();
    DialogAlertPresenter presenter(windows);
    // Return would give a consent; Escape answers "手动检查".
    Alert question{QStringLiteral("允许自动检查 Vorlith 更新？"), QString(), {QStringLiteral("允许"), QStringLiteral("手动检查")}};
    question.escapeButton = 1;
    question.guarded = true;
    const auto serverFocusOn = [](quint32 window) {
        // Read from the server while the program's event loop stands still.
        for (QDeadlineTimer deadline(10s); !deadline.hasExpired(); QThread::msleep(5))
            if (focusedTopLevel() == window)
                return true;
        return false;
    };
    bool stoodStill = false;
    QTimer::singleShot(0, [&] {
        if (!runUntil([] { return alertUp() && QApplication::activeWindow() == alertUp(); }, 10s)
            || !runUntil([] { return !alertUp()->guardsKeys(); }, 5s))
            return;
        AlertDialog* alert = alertUp();
        const quint32 frame = XcbConnection::topLevelOf(XcbConnection::qtConnection(), quint32(alert->winId()));
        // The user turns to the other program, and the program hears of it.
        if (!clickForKeyboard(terminal) || !runUntil([&] { return QApplication::activeWindow() != alert; }, 5s))
            return;
        // From here the program reads nothing until the keys are pressed.
        xdotool({QStringLiteral("windowactivate"), QString::number(alert->winId())});
        if (!serverFocusOn(frame))
            return;
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QThread::msleep(qulonglong((AlertDialog::guardTime + 300ms).count()));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        stoodStill = true;
        if (!runUntil([] { return alertUp() == nullptr; }, 5s) && alertUp())
            alertUp()->done(Alert::unanswered);
    });
    const int answer = presenter.run(question);
    ASSERT_TRUE(stoodStill) << "the question never came back to the keyboard";
    EXPECT_EQ(answer, Alert::secondButton) << "Return answered, or Escape was kept (" << answer << ")";
    EXPECT_TRUE(terminal.typed().isEmpty()) << "a key went to the other program";
}
