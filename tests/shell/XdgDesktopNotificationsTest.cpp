// The desktop's notification service over D-Bus, against a service on a private bus: the
// notice is taken by a service that runs (and closed by its id when it is no longer true), and
// a bus without one, or no bus at all, says so at once, so the program shows its own notice
// instead.
#include "platform/xdg/XdgDesktopNotifications.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// A private bus: no service files, so nothing is started on demand.
struct PrivateBus {
    QTemporaryDir folder;
    TestProcess daemon;
    QString address;

    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return false;
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                                    "</busconfig>")
                         .arg(folder.path())
                         .toUtf8());
        config.close();
        daemon.start(program, {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                               QStringLiteral("--config-file=") + config.fileName()});
        if (!daemon.waitForStarted() || !runUntil([&] { return daemon.canReadLine(); }, 5s))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForFinished(2000);
    }
};

// org.freedesktop.Notifications as a desktop runs it: Notify answers an id, CloseNotification
// takes one; the calls are kept.
class NotificationService final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("CloseNotification")) {
            closed.push_back(message);
            return connection.send(message.createReply());
        }
        if (message.member() != QLatin1String("Notify"))
            return false;
        calls.push_back(message);
        // Each notice its own id, from 7.
        return connection.send(message.createReply(QVariant::fromValue(uint(6 + calls.size()))));
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<QDBusMessage> calls;
    std::vector<QDBusMessage> closed;
};

std::optional<bool> notifyOnce(XdgDesktopNotifications& notifications, quint64* notice = nullptr)
{
    std::optional<bool> shown;
    const quint64 sent =
        notifications.notify(QStringLiteral("没有找到系统托盘"), QStringLiteral("说明"), [&](bool answer) { shown = answer; });
    if (notice)
        *notice = sent;
    EXPECT_FALSE(shown) << "answered inside the call";
    runUntil([&] { return shown.has_value(); }, 5s);
    return shown;
}

} // namespace

TEST(XdgDesktopNotifications, AServiceThatRunsTakesTheNoticeAndNoneOrNoBusSaysSo)
{
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";

    SCOPED_TRACE("a bus without a notification service");
    XdgDesktopNotifications none(QStringLiteral("Vorlith"), QStringLiteral("app.vorlith.Vorlith"), bus.address);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(notifyOnce(none), std::optional<bool>(false));
    EXPECT_LT(took.elapsed(), XdgDesktopNotifications::answerMilliseconds) << "waited for its deadline";

    SCOPED_TRACE("a service that runs");
    QDBusConnection peer = QDBusConnection::connectToBus(bus.address, QStringLiteral("notification-service"));
    ASSERT_TRUE(peer.isConnected());
    NotificationService service;
    ASSERT_TRUE(peer.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.Notifications")));
    XdgDesktopNotifications desktop(QStringLiteral("Vorlith"), QStringLiteral("app.vorlith.Vorlith"), bus.address);
    quint64 first = 0;
    EXPECT_EQ(notifyOnce(desktop, &first), std::optional<bool>(true));
    ASSERT_EQ(service.calls.size(), 1u);
    const QList<QVariant> arguments = service.calls.front().arguments();
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), QStringLiteral("Vorlith"));
    EXPECT_EQ(arguments[3].toString(), QStringLiteral("没有找到系统托盘"));
    EXPECT_EQ(arguments[4].toString(), QStringLiteral("说明"));
    EXPECT_EQ(arguments[7].toInt(), 0) << "it stays until the user dismisses it";
    quint64 second = 0;
    EXPECT_EQ(notifyOnce(desktop, &second), std::optional<bool>(true));
    // What the first says no longer holds: that notice, by the id it was given, is closed,
    // once; the second stays.
    desktop.close(first);
    ASSERT_TRUE(runUntil([&] { return !service.closed.empty(); }, 5s));
    EXPECT_EQ(service.closed.front().arguments(), QList<QVariant>{QVariant::fromValue(uint(7))});
    desktop.close(first);
    // A notice sent after it, on the same connection, is answered only once the service has
    // handled whatever came before it.
    EXPECT_EQ(notifyOnce(desktop), std::optional<bool>(true));
    EXPECT_EQ(service.closed.size(), 1u);
    desktop.close(second);
    ASSERT_TRUE(runUntil([&] { return service.closed.size() == 2; }, 5s));
    EXPECT_EQ(service.closed.back().arguments(), QList<QVariant>{QVariant::fromValue(uint(8))});
    peer.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    peer.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));

    SCOPED_TRACE("no bus at all");
    XdgDesktopNotifications nowhere(QStringLiteral("Vorlith"), QStringLiteral("app.vorlith.Vorlith"),
                                    QStringLiteral("unix:path=") + bus.folder.filePath(QStringLiteral("no-such-bus")));
    EXPECT_EQ(notifyOnce(nowhere), std::optional<bool>(false));
}
