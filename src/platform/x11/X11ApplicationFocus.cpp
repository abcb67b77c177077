#include "platform/x11/X11ApplicationFocus.h"

#include "platform/x11/X11KeyboardFocus.h"
#include "platform/x11/X11UserActTime.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventWatch.h"

#include <QCoreApplication>

#include <utility>

namespace vorlith {

X11ApplicationFocus::X11ApplicationFocus()
{
    X11UserActTime::watch();
}
X11ApplicationFocus::~X11ApplicationFocus() = default;

XcbConnection* X11ApplicationFocus::connection()
{
    if (!m_opened) {
        m_opened = true;
        m_connection = XcbConnection::open();
    }
    return m_connection.get();
}

std::optional<FrontApplication> X11ApplicationFocus::frontApplication()
{
    if (!connection())
        return std::nullopt;
    XcbConnection& connection = *m_connection;
    const std::optional<uint32_t> window = X11WindowList::activeWindow(connection);
    if (!window)
        return std::nullopt;

    FrontApplication front;
    front.window = *window;
    front.pid = X11WindowList::ownerOf(connection, *window);
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (property && property->type == XCB_ATOM_STRING && property->format == 8) {
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(property.get())),
                               xcb_get_property_value_length(property.get()));
        front.windowClass = classOf(value);
    }
    return front;
}

bool X11ApplicationFocus::keyboardFocusIsOurs()
{
    if (!connection())
        return false;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || X11KeyboardFocus::isNowhere(*m_connection, focus->focus))
        return false;
    return X11WindowList::ownerOf(*m_connection, focus->focus) == qint32(QCoreApplication::applicationPid());
}

std::optional<Rect> X11ApplicationFocus::frontWindowFrame()
{
    if (!connection())
        return std::nullopt;
    const std::optional<uint32_t> window = X11WindowList::activeWindow(*m_connection);
    if (!window)
        return std::nullopt;
    xcb_connection_t* c = m_connection->get();
    // Both asked at once: one wait for the two answers.
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, *window);
    const xcb_translate_coordinates_cookie_t cornerAsked = xcb_translate_coordinates(c, *window, m_connection->root(), 0, 0);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryAsked, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> corner(xcb_translate_coordinates_reply(c, cornerAsked, nullptr));
    if (!geometry || !corner)
        return std::nullopt;
    return Rect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
}

void X11ApplicationFocus::restore(const FrontApplication& application)
{
    if (!application.window || !connection())
        return;
    // What Qt asked of the server first (our windows hidden, the keyboard grab let go): the
    // focus they held has then gone where the server sends it, which is what is read next. A
    // round trip, not Qt's sync, which would run queued calls, timers and socket requests here,
    // inside the teardown of a capture.
    if (xcb_connection_t* qt = XcbConnection::qtConnection())
        XcbConnection::sync(qt);
    X11KeyboardFocus::give(*m_connection, application.window, X11UserActTime::latest());
}

void X11ApplicationFocus::watchChanges()
{
    if (m_watch || !connection())
        return;
    xcb_connection_t* c = m_connection->get();
    m_activeWindow = m_connection->atom("_NET_ACTIVE_WINDOW");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // The queries' replies may bring change events along, which the watch reads before the
    // loop sleeps; however many came in a batch, the change is reported once.
    m_watch = std::make_unique<XcbEventWatch>(
        c, [this](const xcb_generic_event_t& event) { readEvent(event); }, [this] { reportChange(); });
}

void X11ApplicationFocus::readEvent(const xcb_generic_event_t& event)
{
    if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY
        && reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == m_activeWindow)
        m_changed = true;
}

void X11ApplicationFocus::reportChange()
{
    if (!std::exchange(m_changed, false) || !onChanged)
        return;
    onChanged(frontApplication());
}

std::optional<QString> X11ApplicationFocus::classOf(const QByteArray& wmClass)
{
    // Two NUL-terminated strings; some clients leave out the last NUL.
    const qsizetype split = wmClass.indexOf('\0');
    if (split < 0)
        return std::nullopt;
    QByteArray name = wmClass.mid(split + 1);
    const qsizetype end = name.indexOf('\0');
    if (end >= 0)
        name.truncate(end);
    if (name.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(name);
}

} // namespace vorlith
