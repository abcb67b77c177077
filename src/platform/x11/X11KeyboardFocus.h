#pragma once

#include <cstdint>

namespace vorlith {

class XcbConnection;

// Gives the keyboard to a top-level client window as the server has things now, and says what
// it did. Nothing when the input focus is inside the window's frame already; nothing either for
// a window that has gone or is not viewable. A window manager that records another window as
// active is asked to activate this one, as a pager asks (_NET_ACTIVE_WINDOW, source 2), with
// the time of the user's act that brings the window back: managers honour that unless the user
// has acted elsewhere since. Without such a time nobody asks for the user, and the window
// manager is not asked: a request with no time would override every manager's focus-stealing
// prevention. The focus is then set on the window itself, but only where it is on no window or
// in a window of ours: another program's keyboard is never taken behind the user's back.
// (icewm ignores a request for the window it records as active: an override-redirect window
// of ours took the focus behind its back and left it on the root; the focus is set there.)
//
// `asked` does not say the window has the keyboard: the manager acts when it reads the
// request, and may refuse; read the focus later to know.
//
// The caller sends first whatever must be done before (on Qt's connection: a round trip there,
// `XcbConnection::sync`); nothing here runs an event loop.
class X11KeyboardFocus {
public:
    enum class Given {
        already,  // the focus was in the window
        asked,    // the window manager was asked to activate it
        set,      // the focus was set on it
        refused,  // gone, or not viewable while nobody else would focus it
    };

    // `userTime`: the server time of the user's act that brings the window back (a press on
    // it, a click in a window of ours that it follows); none (0) when no act is known.
    static Given give(XcbConnection& connection, uint32_t window, uint32_t userTime = 0);
    // The focus is on no window: none, the pointer's root or the root itself.
    static bool isNowhere(XcbConnection& connection, uint32_t focus);
    // The focus is in the window, or in the frame the window manager put around it.
    static bool isIn(XcbConnection& connection, uint32_t window);
    // The top-level window (a frame, or a window nobody framed) the focus is in; none when the
    // focus is on no window.
    static uint32_t focusedTopLevel(XcbConnection& connection);

    // Asks the window manager to activate the window, as a pager asks for the user's act at
    // `userTime` (never 0); managers raise the window they activate.
    static void askToActivate(XcbConnection& connection, uint32_t window, uint32_t userTime);

private:
    // `focus`, the server's input focus, is in the window or in its frame.
    static bool focusIsIn(XcbConnection& connection, uint32_t focus, uint32_t window);
    // The window was made by this program: on Qt's connection or on `connection`.
    static bool isOurs(XcbConnection& connection, uint32_t window);
};

} // namespace vorlith
