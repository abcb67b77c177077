#include "support/RunningProgram.h"

#include "app/shell/pinrequests/PinServiceProvider.h"
#include "platform/x11/XcbConnection.h"
#include "settings/OtherKeyGrabber.h"
#include "support/ProgramWindows.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

using namespace std::chrono_literals;

namespace vorlith::test {

RunningProgram::RunningProgram(const char* executable, bool toastsStay, const ProgramLaunch& launch)
    : executable(QString::fromLocal8Bit(executable))
{
    const QString display = X11Environment::server()->display();
    if (!launch.settings.isNull()) {
        QFile settings(home.dir.filePath(QStringLiteral("config/Tolvane/settings.json")));
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate) && settings.write(launch.settings) == launch.settings.size());
    }
    // icewm brings a tray of its own.
    if (launch.besideATray && X11Environment::server()->options().windowManagerProgram.rfind("icewm", 0) != 0) {
        EXPECT_TRUE(tray.start(home.environment(display)));
    }
    QProcessEnvironment environment = home.environment(display);
    if (toastsStay)
        environment.insert(QStringLiteral("VORLITH_TEST_TOASTS_STAY"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(this->executable, {});
    EXPECT_TRUE(process.waitForStarted());
    EXPECT_TRUE(runUntil([&] { return QFile::exists(home.socketPath(display)); }, 10s));
    // The socket comes first, then the program builds itself and reads requests once its loop
    // runs: a start that asks meanwhile waits unanswered, and on a loaded machine gives up
    // ("Vorlith 没有响应…"). The loop's first turn ends the launch, where it takes its chords.
    EXPECT_TRUE(holdsF2()) << "the program never took F2";
}

RunningProgram::~RunningProgram()
{
    process.kill();
    process.waitForFinished(3000);
    process.judge();
}

bool RunningProgram::holdsF2()
{
    constexpr xcb_keycode_t f2 = 68;
    return runUntil([] { return OtherKeyGrabber().heldElsewhere(f2, 0); }, 20s);
}

testing::AssertionResult RunningProgram::pinFile(const QString& file) const
{
    int exitCode = -1;
    QString said;
    // Asked again only while the program answers that it is busy: a pin shows before the
    // import that made it has ended, and nothing on the server or in the files tells when it
    // has, so a request right after a pin can find the road still taken. Any other answer is
    // the one the test gets.
    runUntil(
        [&] {
            TestProcess client;
            client.setProcessEnvironment(home.environment(X11Environment::server()->display()));
            client.start(executable, {QStringLiteral("--pin"), file});
            const bool ended = client.waitForFinished(20000);
            exitCode = ended && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
            said = QString::fromLocal8Bit(client.readAllStandardError()).trimmed();
            return exitCode != 1 || said != PinServiceProvider::refusedMessage();
        },
        20s);
    if (exitCode == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "vorlith --pin ended with " << exitCode << ": " << said.toStdString();
}

void RunningProgram::saveScreens(const QString& name) const
{
    // A picture is no check: taken even when the program never answers.
    programCaughtUp(home.socketPath(X11Environment::server()->display()));
    if (const std::unique_ptr<XcbConnection> xcb = XcbConnection::open())
        XcbConnection::sync(xcb->get());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen->virtualGeometry();
    // Named after the window manager too: the same test runs at once under several.
    const XvfbOptions& options = X11Environment::server()->options();
    const QString manager = options.windowManager ? QString::fromStdString(options.windowManagerProgram) : QStringLiteral("bare");
    saveTestImage(screen->grabWindow(0, all.x(), all.y(), all.width(), all.height()).toImage(), name + QLatin1Char('-') + manager);
}

} // namespace vorlith::test
