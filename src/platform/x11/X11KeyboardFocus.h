#pragma once

#include <cstdint>

namespace vorlith {

class XcbConnection;

// Gives the keyboard to a top-level client window as the server has things now, and says what
// it did. Nothing when the input focus is inside the window's frame already. A window manager
// that records another window as active is asked to activate this one, as a pager asks
// (_NET_ACTIVE_WINDOW, source 2): managers honour that without the focus-stealing rules they
// apply to an application's own request. Where the manager records this very window as active
// (icewm then ignores the request: an override-redirect window of ours took the focus behind
// its back and left it on the root) or no manager runs, the focus is set on the window itself,
// when it is viewable. A window that has gone is left alone.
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

    static Given give(XcbConnection& connection, uint32_t window);
    // The focus is on no window: none, the pointer's root or the root itself.
    static bool isNowhere(XcbConnection& connection, uint32_t focus);

private:
    static void askToActivate(XcbConnection& connection, uint32_t window);
};

} // namespace vorlith
