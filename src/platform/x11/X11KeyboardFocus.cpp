#include "platform/x11/X11KeyboardFocus.h"

#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

namespace vorlith {

bool X11KeyboardFocus::isNowhere(XcbConnection& connection, uint32_t focus)
{
    return focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == connection.root();
}

bool X11KeyboardFocus::isOurs(XcbConnection& connection, uint32_t window)
{
    // A client's resources share the bits outside the mask the server gave it.
    auto madeOn = [window](xcb_connection_t* c) {
        const xcb_setup_t* setup = c ? xcb_get_setup(c) : nullptr;
        return setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
    };
    return madeOn(XcbConnection::qtConnection()) || madeOn(connection.get());
}

bool X11KeyboardFocus::focusIsIn(XcbConnection& connection, uint32_t focus, uint32_t window)
{
    if (isNowhere(connection, focus))
        return false;
    const xcb_window_t top = connection.topLevelOf(window);
    return top != XCB_WINDOW_NONE && connection.topLevelOf(focus) == top;
}

bool X11KeyboardFocus::isIn(XcbConnection& connection, uint32_t window)
{
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus && focusIsIn(connection, focus->focus, window);
}

uint32_t X11KeyboardFocus::focusedTopLevel(XcbConnection& connection)
{
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || isNowhere(connection, focus->focus))
        return XCB_WINDOW_NONE;
    return connection.topLevelOf(focus->focus);
}

X11KeyboardFocus::Given X11KeyboardFocus::give(XcbConnection& connection, uint32_t window, uint32_t userTime)
{
    xcb_connection_t* c = connection.get();
    // Both asked at once: one wait for the two answers.
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, window);
    const xcb_get_input_focus_cookie_t focusAsked = xcb_get_input_focus(c);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesAsked, nullptr));
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, focusAsked, nullptr));
    // A window that has gone is left alone: another window of that program may be anywhere.
    if (!attributes || !focus)
        return Given::refused;
    // Already there: in the window, or in the frame the window manager put around it.
    if (focusIsIn(connection, focus->focus, window))
        return Given::already;
    // Not on the screen (yet, or any more): no manager activates it, and a focus set on it fails.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return Given::refused;
    if (userTime != 0) {
        if (const X11WindowList::RecordedActive recorded = X11WindowList::recordedActive(connection);
            recorded.managerRuns && recorded.window != window) {
            askToActivate(connection, window, userTime);
            return Given::asked;
        }
    }
    if (!isNowhere(connection, focus->focus) && !isOurs(connection, focus->focus))
        return Given::refused;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c);
    return Given::set;
}

void X11KeyboardFocus::askToActivate(XcbConnection& connection, uint32_t window, uint32_t userTime)
{
    // From a pager: acting for the user, whose act it names.
    XcbConnection::askWindowManager(connection.get(), connection.root(), window, connection.atom("_NET_ACTIVE_WINDOW"), {2, userTime, 0, 0, 0});
}

} // namespace vorlith
