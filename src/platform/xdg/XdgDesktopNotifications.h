#pragma once

#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

namespace vorlith {

// The freedesktop.org notification service (org.freedesktop.Notifications on the session bus).
// The call is made without waiting: the answer, or its absence after a short deadline (no bus,
// no service, a service that hangs), comes back on the loop.
class XdgDesktopNotifications final : public QObject, public DesktopNotifications {
    Q_OBJECT
public:
    // How long a service may take to say it shows the notice.
    static constexpr int answerMilliseconds = 2000;

    // `applicationName` and `desktopEntry` name the sender (the icon and the settings the
    // desktop keeps for it). Without `busAddress`, the session bus.
    XdgDesktopNotifications(QString applicationName, QString desktopEntry, QString busAddress = {},
                            QObject* parent = nullptr);
    ~XdgDesktopNotifications() override;

    quint64 notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override;
    void close(quint64 notice) override;

private:
    QString connectionName() const;
    QDBusConnection bus() const;

    QString m_applicationName;
    QString m_desktopEntry;
    QString m_busAddress;
    std::map<quint64, uint> m_shown; // our number of each notice it shows -> the id it gave
    quint64 m_lastNotice = 0;
};

} // namespace vorlith
