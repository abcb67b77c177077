#pragma once

#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QObject>

#include <vector>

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

    void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override;
    void closeShown() override;

private:
    QString connectionName() const;
    QDBusConnection bus() const;

    QString m_applicationName;
    QString m_desktopEntry;
    QString m_busAddress;
    std::vector<uint> m_shown; // the ids the service gave the notices it shows
};

} // namespace vorlith
