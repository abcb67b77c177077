#pragma once

#include "platform/StatusItemHost.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

class QSystemTrayIcon;
class QTimer;

namespace vorlith {

// The status item on X11: a QSystemTrayIcon (the XEmbed system tray) with the 18 and 36 pixel
// icons. Qt docks the icon whenever a tray host appears, so it is shown even without one; the
// owner logs "statusItem.unavailable" when none shows it. A host announces itself with a MANAGER
// message on the root (what makes Qt dock the icon), read from Qt's connection as it arrives.
class X11StatusItemHost final : public QObject, public StatusItemHost, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11StatusItemHost(QObject* parent = nullptr);
    ~X11StatusItemHost() override;

    void install(const QString& toolTip) override;
    bool isAvailable() const override;
    std::optional<QRect> iconGeometry() const override;
    void runMenu(QMenu& menu) override;

    // The icon: 18 × 18 and 36 × 36 pixels.
    [[nodiscard]] static QIcon icon();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::unique_ptr<QSystemTrayIcon> m_tray;
    uint32_t m_managerAtom = 0; // MANAGER, on Qt's connection; 0 until installed
    uint32_t m_traySelection = 0; // _NET_SYSTEM_TRAY_S<screen>, the selection a tray host takes
    bool m_menuOpen = false;
};

} // namespace vorlith
