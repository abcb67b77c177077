#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace vorlith {

// The client window that a child of the root holds: a window manager's frame holds its client
// somewhere below it (with decoration windows beside it), and the client is the window carrying
// WM_STATE, which the window manager sets on every window it manages. Searched breadth-first,
// a few levels deep (frames that a window manager wraps several times still hold their client
// within three); each level's WM_STATE is asked of every frame at once, and the next level only
// below the frames still without a client, so the search costs two round trips a level however
// many frames it looks into. `wmState` is the atom, interned once by the caller.
class X11FrameClients {
public:
    static constexpr int searchDepth = 3;

    // For each frame, given its children (bottom first, as QueryTree lists them), the first
    // window found carrying WM_STATE; none when no window down to `searchDepth` does (an
    // override-redirect window, a window without a window manager: its own client).
    [[nodiscard]] static std::vector<std::optional<xcb_window_t>>
    find(xcb_connection_t* connection, xcb_atom_t wmState, const std::vector<std::vector<xcb_window_t>>& childrenOfEach);
    // The same for one frame, whose children are asked first.
    [[nodiscard]] static std::optional<xcb_window_t> below(xcb_connection_t* connection, xcb_atom_t wmState,
                                                           xcb_window_t frame);
    // The window's children, bottom first; none when it is gone.
    [[nodiscard]] static std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_query_tree_cookie_t cookie);
};

} // namespace vorlith
