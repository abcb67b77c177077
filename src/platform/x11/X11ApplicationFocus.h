#pragma once

#include "platform/ApplicationFocus.h"

#include <QObject>

#include <xcb/xcb.h>

#include <memory>

namespace vorlith {

class XcbConnection;
class XcbEventWatch;

// The front application on X11: the window _NET_ACTIVE_WINDOW names (the top-level holding
// the input focus when no window manager runs), its owner by the capture platform's rule
// (XRes, else _NET_WM_PID) and the class part of its WM_CLASS. Restoring reads the server's
// input focus: where it is not in the window already, it asks the window manager to activate
// the window (a _NET_ACTIVE_WINDOW message from a pager, source 2), or, where the manager
// records that window as active already (and so ignores the request) or none runs, sets the
// focus itself; changes come from PropertyNotify of _NET_ACTIVE_WINDOW on the root. Its own connection,
// opened on first use; main thread only.
class X11ApplicationFocus final : public QObject, public ApplicationFocus {
    Q_OBJECT
public:
    X11ApplicationFocus();
    ~X11ApplicationFocus() override;

    std::optional<FrontApplication> frontApplication() override;
    bool keyboardFocusIsOurs() override;
    std::optional<Rect> frontWindowFrame() override;
    void restore(const FrontApplication& application) override;
    void watchChanges() override;

    // The class part of a WM_CLASS value ("instance\0class\0"); absent when there is none.
    [[nodiscard]] static std::optional<QString> classOf(const QByteArray& wmClass);

private:
    XcbConnection* connection();
    void readEvent(const xcb_generic_event_t& event);
    void reportChange();

    std::unique_ptr<XcbConnection> m_connection;
    bool m_opened = false;
    std::unique_ptr<XcbEventWatch> m_watch;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    bool m_changed = false;
};

} // namespace vorlith
