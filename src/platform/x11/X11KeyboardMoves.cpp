#include "platform/x11/X11KeyboardMoves.h"

#include <QMetaObject>

#include <xcb/xcb.h>

namespace vorlith {

bool X11KeyboardMoves::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return false;
    // FocusOut has the same layout.
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
    if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
        return false;
    if (m_read)
        m_read();
    if (m_queued)
        return false;
    m_queued = true;
    // After Qt has handled the events of this batch: whoever hears it may restack and ask the
    // server, which Qt's own handling of the focus must not follow.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            if (m_follow)
                m_follow();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace vorlith
