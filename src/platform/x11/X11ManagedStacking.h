#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlith {

class XcbConnection;

// Puts windows of ours that a window manager keeps in one of its layers (pins and their dialogs,
// above other programs' windows) in order among themselves without raising one to the front: each
// is put directly beneath the one meant to stand above it, and the topmost stays. A window manager
// may read a raise of a window that has not the keyboard as the program asking for attention:
// icewm marks it `_NET_WM_STATE_DEMANDS_ATTENTION` and shows it in its task bar, blinking for
// good, whenever the raise changes the stacking (every pin but the newest when a second one was
// shown). Putting one window beneath another asks for nothing. Raising a window to the front
// stays the window manager's, on a click or an activation.
// The window with the keyboard is never put beneath another: xfwm4 reads that as the user
// lowering the active window and gives the keyboard to the topmost window of another program (a
// pin lost it as its editing toolbar came up above it). The windows meant above it are put
// above it instead, each directly above the one beneath, the topmost among them.
class X11ManagedStacking {
public:
    // One move: `window` directly above or beneath `sibling` (indices into the wanted order).
    struct Move {
        size_t window = 0;
        size_t sibling = 0;
        bool above = false;
        bool operator==(const Move&) const = default;
    };
    // The moves that order the windows: `positions` holds, for each window in the wanted order
    // (bottom first), where its top-level (its frame, else itself) stands among the root's
    // children (bottom first), or nothing when it has none there (it is gone). Every child of
    // the root is ordered, mapped or not, managed yet or not. `keyboard` is the window that has
    // the keyboard, if one of them has. Made in the order given, the moves leave the standing
    // windows in the wanted order whatever their stacking was.
    [[nodiscard]] static std::vector<Move> moves(const std::vector<std::optional<size_t>>& positions,
                                                 std::optional<size_t> keyboard = std::nullopt);
    // Whether a window manager runs that restacks a window beneath another at our word
    // (it lists _NET_RESTACK_WINDOW among what it supports).
    static bool available(XcbConnection& connection);
    // How each move is asked of the window manager: as a pager asks (_NET_RESTACK_WINDOW), or,
    // from a manager that does not take that, as ICCCM has a client ask for a restack of its
    // framed window (a ConfigureRequest to the root naming the sibling). Not a plain raise:
    // xfwm4 reads a raise of any window but the one it raised last as a wish to activate it,
    // and gave the keyboard to an older pin each time a new one came up.
    enum class Request { restack, configure };
    // Orders the client windows (bottom first) as they should stand, `children` being the root's
    // children bottom first. A configure request reaches only a window manager: where none of
    // the windows stands in a frame (none runs, or it has not taken them yet) it asks nothing
    // and returns false, and raising them is what orders them.
    static bool order(XcbConnection& connection, const std::vector<uint32_t>& windows,
                      const std::vector<uint32_t>& children, Request request);
};

} // namespace vorlith
