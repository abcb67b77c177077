// The quit review and the keys the user was typing into another program. A termination asked
// by another program (SIGTERM) brings the review up with the keyboard while the user types
// elsewhere: the keys typed as it comes answer nothing.
#include "support/ForeignTypingWindow.h"
#include "support/ProgramWindows.h"
#include "support/RunningProgram.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

TEST(ReviewKeyboardX11, KeysTypedAsTheReviewComesAnswerNothing)
{
    RunningProgram program(VORLITH_PROGRAM);
    QImage picture(59, 41, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    const QString file = program.home.dir.filePath(QStringLiteral("open.png"));
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(program.pinFile(file));
    const QString pin = QStringLiteral("(\"vorlith\" \"Vorlith\")  %1x%2+").arg(picture.width()).arg(picture.height());
    ASSERT_TRUE(runUntil([&] { return TrayPanel::tree().contains(pin); }, 15s)) << TrayPanel::tree().toStdString();

    ForeignTypingWindow terminal(QRect(60, 400, 300, 200), "terminal");
    ASSERT_TRUE(clickForKeyboard(terminal)) << "the terminal never got the keyboard";

    program.process.terminate();
    // The review takes the keyboard (a quit was asked for); the user, still typing, presses
    // Return and Space as it does.
    QString review;
    ASSERT_TRUE(runUntil(
        [&] {
            review = programAlertWindows().value(0);
            return !review.isEmpty() && focusedWindowId() == review;
        },
        20s))
        << "the review never took the keyboard";
    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"),
                                            {QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("space")}),
              0);
    // The keys have reached the program: it answers after them, and an answer would have ended
    // the review (it withdraws its window itself, no window manager between).
    ASSERT_TRUE(programCaughtUp(program.home.socketPath(X11Environment::server()->display())));
    saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                  QStringLiteral("review-keyboard-x11-%1").arg(QString::fromStdString(options().windowManagerProgram)));
    EXPECT_EQ(programAlertWindows().value(0), review) << "a key typed as the review came answered it";
    EXPECT_EQ(program.process.state(), QProcess::Running);
}
