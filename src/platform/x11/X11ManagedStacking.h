#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorlith {

class XcbConnection;

// Puts windows of ours that a window manager keeps in one of its layers (pins and their dialogs,
// above other programs' windows) in order among themselves, asking only what every window
// manager grants. A window manager may read a raise of a window that has not the keyboard as the
// program asking for attention (icewm marks it `_NET_WM_STATE_DEMANDS_ATTENTION`; xfwm4 reads it
// as a wish to activate it), so such windows are only put beneath one another, each directly
// beneath the one meant to stand above it. The window with the keyboard is the user's: it is
// raised itself, and the windows meant above it (an edited pin's toolbar, a pin made while it had
// the keyboard) are put above it, each directly above the one beneath. Nothing is ever put
// beneath it: KWin and xfwm4 refuse to put another window beneath the active one (a clicked pin
// stayed covered), and xfwm4 reads the active window put beneath another as the user lowering
// it, and gives the keyboard to another program.
class X11ManagedStacking {
public:
    // One move: `window` directly above or beneath `sibling` (indices into the wanted order), or
    // without a sibling raised to the top of its layer.
    struct Move {
        size_t window = 0;
        std::optional<size_t> sibling;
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
