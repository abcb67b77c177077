#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace vorlith {

// Takes back the call for attention a window manager puts on a window of ours: none of them
// asks for it. KWin marks a window `_NET_WM_STATE_DEMANDS_ATTENTION` whenever its focus
// stealing prevention refuses the window the keyboard or the front: at the map of a pin that
// comes up without the keyboard while another program has it (a user time of 0 asks exactly
// that), and at a raise asked without a user's act. The pin stays where it is, without the
// keyboard, but the task bar flashed it until it was clicked. So when the state appears on one
// of our managed windows at the pins' level or above (a pin, a window in front of the pins, an
// alert, the quit review; Qt selects its property changes), the window asks the window manager
// to remove it, as EWMH has a client do (under icewm a quit review left marked did not get the
// keyboard back). The states of other windows of ours (an ordinary window, a toast, the
// overlay) are not read: nothing there to take back, and a round trip each.
class X11AttentionWithdrawal final : public QAbstractNativeEventFilter {
public:
    // `atPinLevel` says whether a native window of ours is a managed one at the pins' level or
    // above.
    explicit X11AttentionWithdrawal(std::function<bool(uint32_t window)> atPinLevel)
        : m_atPinLevel(std::move(atPinLevel))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool demandsAttention(xcb_connection_t* c, xcb_window_t window);
    void withdraw(xcb_connection_t* c, xcb_window_t window);

    std::function<bool(uint32_t window)> m_atPinLevel;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_attention = XCB_ATOM_NONE;
};

} // namespace vorlith
