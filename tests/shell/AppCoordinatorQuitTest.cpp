#include "CoordinatorFixture.h"

#include "app/base/AlertDialog.h"
#include "app/base/DialogAlertPresenter.h"
#include "app/shell/quit/TerminationSignals.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// The program's quit ends every event loop of the thread at once until QCoreApplication::exec()
// runs again: one that ends straight away lets the next test's loops run in the same process.
struct QuitEndsWithTheTest {
    ~QuitEndsWithTheTest()
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

} // namespace

TEST(CoordinatorQuit, QuitInsideANestedLoopWaitsForItsEnd)
{
    QuitEndsWithTheTest quitEnds;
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
    QuitEndsWithTheTest quitEnds;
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

namespace {

// The program's alert up now with this message.
AlertDialog* alertShowing(const QString& message)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<AlertDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->messageLabel()->text() == message)
            return dialog;
    }
    return nullptr;
}

} // namespace

// A termination while launch's question about update checks is up (a logout, SIGTERM, Ctrl+C in
// the terminal) ends the question unanswered, then the program: the question holds nothing, is
// asked again at the next launch, and open pins still go through the quit review.
TEST(CoordinatorQuit, QuitDuringTheUpdateQuestionEndsItUnansweredThenTheProgram)
{
    QuitEndsWithTheTest quitEnds;
    CoordinatorFixture f;
    f.alertPresenter = std::make_shared<DialogAlertPresenter>(nullptr);
    f.pins->states.push_back({QUuid::createUuid(), true});
    AppCoordinator& c = f.make();
    const QString question = QStringLiteral("允许自动检查 Vorlith 更新？");
    bool asked = false;
    bool reviewed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!asked && alertShowing(question)) {
            asked = true;
            c.quitApplication();
        }
        if (AlertDialog* review = alertShowing(QStringLiteral("关闭贴图并退出？")); review && !reviewed) {
            reviewed = true;
            EXPECT_EQ(alertShowing(question), nullptr) << "the question waits under the review";
            review->buttons().at(1)->click(); // "关闭并退出"
        }
    });
    watch.start(20);
    QEventLoop outer;
    QTimer::singleShot(0, [&] { c.applicationDidFinishLaunching(); });
    QTimer::singleShot(5000, &outer, [&] {
        // A question still up holds its nested loop, and the outer one with it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<AlertDialog*>(widget); dialog && dialog->isVisible())
                dialog->done(Alert::secondButton);
        outer.exit(99);
    });
    EXPECT_EQ(outer.exec(), 0) << "the question held the quit";
    EXPECT_TRUE(asked);
    EXPECT_TRUE(reviewed) << "the open pin was not reviewed";
    EXPECT_FALSE(c.settings().current().automaticUpdateChecks.has_value()) << "a termination answered the question";
    QFile file(f.settingsPath());
    EXPECT_TRUE(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("automaticUpdateChecks"));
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
