/*
 * Reads the native XCB events Qt receives and reports where our windows stand. Reparent events
 * keep the set of windows inside a frame, and destroy events drop windows from it. Configure
 * events are reported with a root position, or with none for a framed window's real event. Every
 * event is still handed on to Qt, since the filter always returns false.
 */
#include "platform/x11/X11ConfigureReports.h"

#include <xcb/xcb.h>

namespace vorlith {

X11ConfigureReports::X11ConfigureReports(uint32_t root, Reported reported, std::function<bool(uint32_t window)> bypasses)
    : m_root(root), m_reported(std::move(reported)), m_bypasses(std::move(bypasses))
{
}

bool X11ConfigureReports::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const bool synthetic = event->response_type & 0x80;
    switch (event->response_type & 0x7F) {
    case XCB_REPARENT_NOTIFY: {
        // Into a window manager's frame, or back to the root when it lets the window go.
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        // A notice received through a parent's substructure mask names that parent as its event
        // window; only the window's own copy is read.
        if (reparent->event != reparent->window)
            return false;
        if (reparent->parent == m_root)
            m_reparented.remove(reparent->window);
        else
            m_reparented.insert(reparent->window);
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configure->event != configure->window)
            return false;
        if (!synthetic && m_reparented.contains(configure->window)) {
            if (m_reported)
                m_reported(configure->window, std::nullopt);
            return false;
        }
        if (!synthetic && configure->window != m_root && m_bypasses && m_bypasses(configure->window))
            event->response_type |= 0x80;
        if (m_reported)
            m_reported(configure->window, QPoint(configure->x, configure->y));
        return false;
    }
    case XCB_DESTROY_NOTIFY:
        m_reparented.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return false;
    default:
        return false;
    }
}

} // namespace vorlith
