/*
 * Registers dialogs and, while any of them is visible, unmaps the native window of every satellite
 * that has one; once none is, it maps back those Qt still holds visible and restacks every group.
 * Registering or ending a dialog recomputes at once, while Show, Hide and destruction of a dialog
 * recompute on the next turn of the event loop. The native filter unmaps each satellite the server
 * reports mapped while concealing. m_concealing is what update compares against, so an update that
 * finds no change sends nothing.
 */
#include "platform/x11/X11SatelliteConcealment.h"

#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/XcbConnection.h"

#include <QEvent>

#include <xcb/xcb.h>

#include <algorithm>

namespace vorlith {

X11SatelliteConcealment::X11SatelliteConcealment(X11SatelliteStack& satellites, QObject* parent)
    : QObject(parent), m_satellites(satellites)
{
}

void X11SatelliteConcealment::concealWhileShown(QWidget* dialog)
{
    // A dialog already registered is not added again, so a single endConcealment removes it.
    if (!dialog || std::find(m_dialogs.begin(), m_dialogs.end(), dialog) != m_dialogs.end())
        return;
    m_dialogs.emplace_back(dialog);
    dialog->installEventFilter(this);
    // Deleted while shown: its pointer is null by the time the queued update runs.
    connect(dialog, &QObject::destroyed, this, [this] { updateSoon(); });
    update();
}

void X11SatelliteConcealment::endConcealment(QWidget* dialog)
{
    const auto found = std::find(m_dialogs.begin(), m_dialogs.end(), dialog);
    if (!dialog || found == m_dialogs.end())
        return;
    m_dialogs.erase(found);
    dialog->removeEventFilter(this);
    update();
}

bool X11SatelliteConcealment::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide)
        updateSoon();
    return QObject::eventFilter(watched, event);
}

void X11SatelliteConcealment::updateSoon()
{
    // The dialog's own change is done once the event that told of it has been handled.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void X11SatelliteConcealment::update()
{
    // Dialogs deleted since are dropped first, so the visibility test below only reads live
    // widgets.
    std::erase_if(m_dialogs, [](const QPointer<QWidget>& each) { return !each; });
    const bool conceal = std::any_of(m_dialogs.begin(), m_dialogs.end(),
                                     [](const QPointer<QWidget>& each) { return each->isVisible(); });
    xcb_connection_t* c = XcbConnection::qtConnection();
    // Requests go out only on a change of state; without Qt's connection m_concealing stays as it
    // was, so a later update on a connection still acts.
    if (conceal == m_concealing || !c)
        return;
    m_concealing = conceal;
    for (QWidget* satellite : m_satellites.windows()) {
        // A satellite without a native window is skipped: asking it for winId would create one.
        if (!satellite->testAttribute(Qt::WA_WState_Created))
            continue;
        const xcb_window_t window = xcb_window_t(satellite->winId());
        if (conceal)
            xcb_unmap_window(c, window);
        else if (satellite->isVisible())
            xcb_map_window(c, window);
    }
    xcb_flush(c);
    // The owners may have moved while their satellites were unmapped, so every group is put back
    // above its owner.
    if (!conceal)
        m_satellites.restackAll();
}

bool X11SatelliteConcealment::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_concealing || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of response_type marks an event sent by SendEvent; masking it treats such a
    // MapNotify like the server's own.
    if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
        return false;
    // event equals window only in the notify reported on the mapped window itself, not in the copy
    // its parent receives, so each map is answered once.
    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
    // A satellite Qt showed while a dialog stands above the pins (the pointer crossed a pin).
    if (map->event == map->window && m_satellites.isSatellite(map->window))
        if (xcb_connection_t* c = XcbConnection::qtConnection()) {
            xcb_unmap_window(c, map->window);
            xcb_flush(c);
        }
    // Qt still gets the event, so its own view of the window stays mapped.
    return false;
}

} // namespace vorlith
