#pragma once

#include "platform/InstanceClaim.h"
#include "platform/x11/XcbConnection.h"

#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

namespace vorlith {

class XcbEventWatch;

// The instance mark on X11: the selection "VORLITH_INSTANCE_<uid>", owned by a hidden window of
// the holder, whose property "VORLITH_INSTANCE_SOCKET" is empty from before the window takes the
// selection (a start of ours took it), holds the socket's path as bytes once published, and
// "ending" (no path: a path is absolute) once the holder's quit is approved. Any
// X client may own a selection: a holder without that property is another program. Its own
// connection, kept open for the holder's whole life: when it closes, the server gives the
// selection up. Needs no QApplication, but `keep` reads the connection from the event loop.
class X11InstanceClaim final : public InstanceClaim {
public:
    // On the display of $DISPLAY; null when no X server answers there.
    static std::unique_ptr<X11InstanceClaim> open();
    ~X11InstanceClaim() override;

    Outcome claim() override;
    void publish(const QByteArray& socketPath) override;
    void keep(std::function<void(Change)> onChange) override;
    void end() override;
    Holder waitForHolder(QDeadlineTimer deadline) override;

    [[nodiscard]] static QByteArray selectionName(uid_t user);

    // Called in `waitForHolder` after the owner is watched and before its mark is read: the
    // moment where a holder that ends is met. A seam for tests, which end one there.
    std::function<void()> betweenWatchAndRead;

private:
    explicit X11InstanceClaim(std::unique_ptr<XcbConnection> connection);
    xcb_window_t owner();
    // Asks for the owner's property changes and its end; false when the window is gone.
    bool watch(xcb_window_t window);
    // The window's mark: absent when it carries none (no start of ours), empty while that start
    // has published nothing, endingMark once it quits, else the path it published.
    std::optional<QByteArray> markOf(xcb_window_t window);
    // Whether the client that made `window` is a process of this user, as the server knows it.
    bool madeByThisUser(xcb_window_t window);
    // Waits for an event of the watched window until the deadline; false when it passed.
    bool waitForEvent(QDeadlineTimer deadline);
    // The holder's side, from the event loop.
    void handle(const xcb_generic_event_t& event);
    void lose();
    void takeBack();

    std::unique_ptr<XcbConnection> m_x;
    xcb_atom_t m_selection;
    xcb_atom_t m_socketProperty;
    xcb_window_t m_window = XCB_WINDOW_NONE; // ours, once claimed
    // Kept:
    std::function<void(Change)> m_onChange;
    std::unique_ptr<XcbEventWatch> m_watch;
    std::optional<uint8_t> m_xfixesEvents; // the first XFixes event code, when the server has it
    bool m_lost = false;
    bool m_ending = false;
};

} // namespace vorlith
