#include "support/RunningProgram.h"

#include "settings/OtherKeyGrabber.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QFile>

using namespace std::chrono_literals;

namespace vorlith::test {

RunningProgram::RunningProgram(const char* executable, bool toastsStay)
    : executable(QString::fromLocal8Bit(executable))
{
    const QString display = X11Environment::server()->display();
    // icewm brings a tray of its own.
    if (X11Environment::server()->options().windowManagerProgram.rfind("icewm", 0) != 0) {
        EXPECT_TRUE(tray.start(home.environment(display)));
    }
    QProcessEnvironment environment = home.environment(display);
    if (toastsStay)
        environment.insert(QStringLiteral("VORLITH_TEST_TOASTS_STAY"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(this->executable, {});
    EXPECT_TRUE(process.waitForStarted());
    EXPECT_TRUE(runUntil([&] { return QFile::exists(home.socketPath(display)); }, 10s));
}

RunningProgram::~RunningProgram()
{
    process.kill();
    process.waitForFinished(3000);
}

bool RunningProgram::holdsF2()
{
    constexpr xcb_keycode_t f2 = 68;
    return runUntil([] { return OtherKeyGrabber().heldElsewhere(f2, 0); }, 20s);
}

bool RunningProgram::pinFile(const QString& file) const
{
    return runUntil(
        [&] {
            QProcess client;
            client.setProcessEnvironment(home.environment(X11Environment::server()->display()));
            client.start(executable, {QStringLiteral("--pin"), file});
            return client.waitForFinished(10000) && client.exitCode() == 0;
        },
        20s);
}

} // namespace vorlith::test
