#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorlith {

class XcbConnection;

// Puts windows of ours that a window manager keeps in one of its layers (pins and their dialogs,
// above other programs' windows) in order among themselves without raising any of them: each is
// put directly beneath the one meant to stand above it; the topmost never moves. A window manager may read a raise of a window that has not the keyboard
// as the program asking for attention: icewm marks it `_NET_WM_STATE_DEMANDS_ATTENTION` and shows
// it in its task bar, blinking for good, whenever the raise changes the stacking (every pin but
// the newest when a second one was shown). Putting one window beneath another asks for nothing.
// Raising a window to the front stays the window manager's, on a click or an activation.
class X11ManagedStacking {
public:
    // The moves that order the windows: `positions` holds, for each window in the wanted order
    // (bottom first), where its top-level (its frame, else itself) stands among the root's
    // children (bottom first), or nothing when it has none there (it is gone). Every child of
    // the root is ordered, mapped or not, managed yet or not. Each move (i, j) puts window i
    // directly beneath window j; made in the order given, they leave the standing windows in
    // the wanted order whatever their stacking was.
    [[nodiscard]] static std::vector<std::pair<size_t, size_t>> moves(const std::vector<std::optional<size_t>>& positions);
    // Whether a window manager runs that restacks a window beneath another at our word
    // (it lists _NET_RESTACK_WINDOW among what it supports).
    static bool available(XcbConnection& connection);
    // Orders the client windows (bottom first) as they should stand, `children` being the root's
    // children bottom first: each move is a _NET_RESTACK_WINDOW request as a pager makes it.
    static void order(XcbConnection& connection, const std::vector<uint32_t>& windows,
                      const std::vector<uint32_t>& children);
};

} // namespace vorlith
