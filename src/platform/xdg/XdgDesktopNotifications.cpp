#include "platform/xdg/XdgDesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace vorlith {

namespace {

QDBusMessage serviceCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                          QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

} // namespace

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

QDBusConnection XdgDesktopNotifications::bus() const
{
    // Connected on first use, not at launch: the tray's absence is all it is for.
    return m_busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                  : QDBusConnection::connectToBus(m_busAddress, connectionName());
}

quint64 XdgDesktopNotifications::notify(const QString& summary, const QString& body, std::function<void(bool shown)> done)
{
    const quint64 notice = ++m_lastNotice;
    QDBusConnection bus = this->bus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return notice;
    }
    QDBusMessage call = serviceCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_desktopEntry}};
    // No replaced id, the entry's icon, no actions; shown until the user dismisses it or we
    // close it (`close`), not for a time that could end while it is still true.
    call << m_applicationName << uint(0) << m_desktopEntry << summary << body << QStringList{} << hints << int(0);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                if (!reply.isError())
                    m_shown[notice] = reply.value();
                done(!reply.isError());
            });
    return notice;
}

void XdgDesktopNotifications::close(quint64 notice)
{
    const auto shown = m_shown.find(notice);
    if (shown == m_shown.end())
        return;
    QDBusMessage call = serviceCall(QStringLiteral("CloseNotification"));
    call << shown->second;
    m_shown.erase(shown);
    // Nothing waits for the answer: a notice already gone is no error worth hearing of.
    call.setAutoStartService(false);
    bus().send(call);
}

} // namespace vorlith
