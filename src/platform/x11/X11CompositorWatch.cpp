/*
 * Tracks whether a compositor runs by asking the X server who owns the screen's compositing
 * selection, and asking again when XFixes reports a new owner. The constructor reads the owner
 * once and stores the answer without calling the callback. read() only marks that a change
 * arrived, and afterEvents() turns any number of marks from one batch into a single query.
 */
#include "platform/x11/X11CompositorWatch.h"

#include "platform/x11/XcbConnection.h"

#include <QByteArray>

#include <xcb/xfixes.h>

#include <utility>

namespace vorlith {

X11CompositorWatch::X11CompositorWatch(XcbConnection& xcb, std::function<void(bool running)> changed)
    : m_xcb(xcb), m_changed(std::move(changed))
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_xcb.screenNumber());
    m_selection = m_xcb.atom(name.constData());
    if (const std::optional<uint8_t> eventBase = m_xcb.watchSelectionOwner(m_selection))
        m_xfixesEventBase = *eventBase;
    m_running = ownerRuns();
}

bool X11CompositorWatch::read(const xcb_generic_event_t& event)
{
    // The high bit marks an event another client sent, so masking it lets a forwarded notify count
    // too.
    const uint8_t type = event.response_type & 0x7F;
    if (m_xfixesEventBase < 0 || type != m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    m_ownerChanged = true;
    return true;
}

void X11CompositorWatch::afterEvents()
{
    if (std::exchange(m_ownerChanged, false))
        refresh();
}

void X11CompositorWatch::refresh()
{
    const bool running = ownerRuns();
    if (running == m_running)
        return;
    m_running = running;
    if (m_changed)
        m_changed(running);
}

bool X11CompositorWatch::ownerRuns() const
{
    if (m_selection == XCB_ATOM_NONE)
        return false;
    xcb_connection_t* c = m_xcb.get();
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace vorlith
