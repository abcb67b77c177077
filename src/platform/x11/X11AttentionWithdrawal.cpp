/*
 * Watches events on Qt's own X connection for changes to _NET_WM_STATE. It reads the changed
 * window's state atoms, and when DEMANDS_ATTENTION is among them it asks the window manager to
 * remove it.
 */
#include "platform/x11/X11AttentionWithdrawal.h"

#include "platform/x11/XcbConnection.h"

#include <algorithm>

namespace vorlith {

bool X11AttentionWithdrawal::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return false;
    // The atoms are interned at the first property event. If interning fails they stay NONE, and
    // it is tried again at the next event.
    if (m_state == XCB_ATOM_NONE) {
        m_state = XcbConnection::internAtom(c, "_NET_WM_STATE");
        m_attention = XcbConnection::internAtom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    }
    const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // Only a new value can add the state; a deleted property has nothing to withdraw.
    if (changed->atom != m_state || changed->state != XCB_PROPERTY_NEW_VALUE || m_state == XCB_ATOM_NONE)
        return false;
    if (demandsAttention(c, changed->window))
        withdraw(c, changed->window);
    // The filter always returns false, so Qt still handles the event itself.
    return false;
}

bool X11AttentionWithdrawal::demandsAttention(xcb_connection_t* c, xcb_window_t window)
{
    XcbReply<xcb_get_property_reply_t> states(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, m_state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!states || states->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(states.get()));
    // The length comes in bytes, so 12 bytes of 32-bit items make three atoms; the request asks
    // for at most 64.
    const int count = xcb_get_property_value_length(states.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, m_attention) != atoms + count;
}

void X11AttentionWithdrawal::withdraw(xcb_connection_t* c, xcb_window_t window)
{
    XcbConnection::askWindowState(c, window, m_state, m_attention, false);
}

} // namespace vorlith
