#include "platform/x11/X11StatusItemHost.h"

#include "platform/x11/XcbConnection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

// Resources of a static library are registered by hand, outside any namespace.
static void registerTrayIconResource()
{
    Q_INIT_RESOURCE(TrayIcon);
}

namespace vorlith {

namespace {

// Where a menu of this size stands beside an icon: below it when it fits on the icon's
// screen, else above it; kept inside the screen horizontally.
QPoint menuOrigin(const QRect& icon, const QSize& menu)
{
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    const QRect area = screen ? screen->availableGeometry() : QRect(icon.topLeft(), menu);
    QPoint origin(icon.left(), icon.bottom() + 1);
    if (origin.y() + menu.height() > area.bottom() + 1)
        origin.setY(icon.top() - menu.height());
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - menu.width())));
    return origin;
}

} // namespace

X11StatusItemHost::X11StatusItemHost(QObject* parent) : QObject(parent) {}

X11StatusItemHost::~X11StatusItemHost()
{
    if (m_managerAtom && qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

QIcon X11StatusItemHost::icon()
{
    static const bool registered = (registerTrayIconResource(), true);
    Q_UNUSED(registered);
    QIcon icon;
    icon.addFile(QStringLiteral(":/vorlith/tray-18.png"), QSize(18, 18));
    icon.addFile(QStringLiteral(":/vorlith/tray-36.png"), QSize(36, 36));
    return icon;
}

void X11StatusItemHost::install(const QString& toolTip)
{
    if (m_tray)
        return;
    m_tray = std::make_unique<QSystemTrayIcon>(icon());
    m_tray->setToolTip(toolTip);
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Every click opens the menu: one that comes within the double-click time of the last
        // (the menu closed by a key or an item in between) is a double click to Qt, and was lost.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick
            && reason != QSystemTrayIcon::Context)
            return;
        // A click that closes the open menu reaches the icon too: it only closes the menu.
        if (m_menuOpen)
            return;
        if (onActivated)
            onActivated();
    });
    m_tray->show();
    if (xcb_connection_t* c = XcbConnection::qtConnection()) {
        m_managerAtom = XcbConnection::internAtom(c, "MANAGER");
        // Qt's tray serves the screen DISPLAY names, as the connection's default screen is.
        char* host = nullptr;
        int display = 0;
        int screen = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen))
            std::free(host);
        m_traySelection = XcbConnection::internAtom(c, ("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)).constData());
        if (m_managerAtom && m_traySelection)
            qGuiApp->installNativeEventFilter(this);
    }
}

bool X11StatusItemHost::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    // A tray host took its selection and tells every client on the root. Other managers (a
    // clipboard manager's) announce theirs the same way: the announced selection tells them
    // apart. Qt docks the icon as it handles this event; the owner hears of it afterwards.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->type == m_managerAtom && client->format == 32 && client->data.data32[1] == m_traySelection)
        QTimer::singleShot(0, this, [this] {
            if (onTrayHostAppeared && isAvailable())
                onTrayHostAppeared();
        });
    return false;
}

bool X11StatusItemHost::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && m_tray && m_tray->isVisible();
}

std::optional<QRect> X11StatusItemHost::iconGeometry() const
{
    if (!m_tray)
        return std::nullopt;
    const QRect geometry = m_tray->geometry();
    if (geometry.isEmpty())
        return std::nullopt;
    return geometry;
}

void X11StatusItemHost::runMenu(QMenu& menu)
{
    m_menuOpen = true;
    const std::optional<QRect> icon = iconGeometry();
    const QPoint at = icon ? menuOrigin(*icon, menu.sizeHint()) : QCursor::pos();
    menu.exec(at);
    m_menuOpen = false;
}

} // namespace vorlith
