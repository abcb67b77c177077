#pragma once

#include "platform/InstanceClaim.h"
#include "platform/x11/XcbConnection.h"

#include <memory>

#include <sys/types.h>

namespace vorlith {

// The instance mark on X11: the selection "VORLITH_INSTANCE_<uid>", owned by a hidden window of
// the holder, whose property "VORLITH_INSTANCE_SOCKET" holds the socket's path as bytes once
// published. Its own connection, kept open for the holder's whole life: when it closes, the
// server gives the selection up. Needs no QApplication.
class X11InstanceClaim final : public InstanceClaim {
public:
    // On the display of $DISPLAY; null when no X server answers there.
    static std::unique_ptr<X11InstanceClaim> open();
    ~X11InstanceClaim() override = default;

    Outcome claim() override;
    void publish(const QByteArray& socketPath) override;
    Holder waitForHolder(QDeadlineTimer deadline) override;

    [[nodiscard]] static QByteArray selectionName(uid_t user);

private:
    explicit X11InstanceClaim(std::unique_ptr<XcbConnection> connection);
    xcb_window_t owner();
    // Asks for the owner's property changes and its end; false when the window is gone.
    bool watch(xcb_window_t window);
    std::optional<QByteArray> publishedBy(xcb_window_t window);
    // Waits for an event of the watched window until the deadline; false when it passed.
    bool waitForEvent(QDeadlineTimer deadline);

    std::unique_ptr<XcbConnection> m_x;
    xcb_atom_t m_selection;
    xcb_atom_t m_socketProperty;
    xcb_window_t m_window = XCB_WINDOW_NONE; // ours, once claimed
};

} // namespace vorlith
