#include "platform/xdg/XdgDesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace vorlith {

XdgDesktopNotifications::XdgDesktopNotifications(QString applicationName, QString desktopEntry, QString busAddress,
                                                 QObject* parent)
    : QObject(parent),
      m_applicationName(std::move(applicationName)),
      m_desktopEntry(std::move(desktopEntry)),
      m_busAddress(std::move(busAddress))
{
}

XdgDesktopNotifications::~XdgDesktopNotifications()
{
    // A private connection is closed, never left to go with its last reference.
    if (!m_busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName());
}

QString XdgDesktopNotifications::connectionName() const
{
    return QStringLiteral("vorlith-notices-") + m_busAddress;
}

void XdgDesktopNotifications::notify(const QString& summary, const QString& body, std::function<void(bool shown)> done)
{
    // Connected on first use, not at launch: the tray's absence is all it is for.
    QDBusConnection bus = m_busAddress.isEmpty()
        ? QDBusConnection::sessionBus()
        : QDBusConnection::connectToBus(m_busAddress, connectionName());
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_desktopEntry}};
    // No replaced id, the entry's icon, no actions; shown until the user dismisses it: what it
    // says stays true while the program runs.
    call << m_applicationName << uint(0) << m_desktopEntry << summary << body << QStringList{} << hints << int(0);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        finished->deleteLater();
        done(!reply.isError());
    });
}

} // namespace vorlith
