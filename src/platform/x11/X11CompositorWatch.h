#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace vorlith {

class XcbConnection;

// Whether a compositor runs: it owns the `_NET_WM_CM_S<screen>` selection. XFixes reports every
// change of owner on the connection given, so a compositor that comes and goes is followed.
// Whoever reads that connection's events hands each to read() and calls afterEvents() once the
// batch is read: the owner is asked again once, however many changes came.
class X11CompositorWatch final {
public:
    // `changed` hears whether a compositor runs each time that changes (not the first reading).
    X11CompositorWatch(XcbConnection& xcb, std::function<void(bool running)> changed);
    X11CompositorWatch(const X11CompositorWatch&) = delete;
    X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

    // Takes the event when it is a change of the selection's owner; false for any other.
    bool read(const xcb_generic_event_t& event);
    // After a batch of events: the owner again, when one of them said it changed.
    void afterEvents();
    bool running() const { return m_running; }

private:
    // Reads the owner again now.
    void refresh();
    bool ownerRuns() const;

    XcbConnection& m_xcb;
    std::function<void(bool running)> m_changed;
    uint32_t m_selection = 0; // the _NET_WM_CM_S<screen> atom
    int m_xfixesEventBase = -1;
    bool m_running = false;
    bool m_ownerChanged = false; // in the batch being read
};

} // namespace vorlith
