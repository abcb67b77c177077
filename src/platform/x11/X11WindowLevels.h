#pragma once

#include "platform/WindowLevel.h"

#include <cstdint>
#include <optional>

class QWidget;

namespace vorlith {

class WindowStackOrder;
class X11WindowHints;

// What a level makes of a window of ours: its flags and hints, and its place in the order ours
// stand in (WindowStackOrder). Levels at and above the capture overlays are override-redirect
// (no window manager stacks a managed window above an override-redirect one), lower ones ask
// the window manager for _NET_WM_STATE_ABOVE through Qt's stay-on-top hint. A dialog stands at
// its parent's level when that is higher, and stays transient for its parent.
class X11WindowLevels final {
public:
    X11WindowLevels(WindowStackOrder& order, X11WindowHints& hints) : m_order(order), m_hints(hints) {}

    void place(QWidget* window, WindowLevel level, bool takesFocus);
    void placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level);
    // A placed window moves to another level below the capture overlays, shown or not, without
    // hiding it.
    void setLevel(QWidget* window, WindowLevel level);
    // The native window is a top-level of ours that bypasses the window manager (Qt's flags).
    static bool bypassesWindowManager(uint32_t window);

private:
    std::optional<WindowLevel> levelOf(QWidget* window) const;

    WindowStackOrder& m_order;
    X11WindowHints& m_hints;
};

} // namespace vorlith
