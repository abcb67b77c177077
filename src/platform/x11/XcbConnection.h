#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace vorlith {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
// A reply or error from xcb, freed with free().
template<typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A private connection to the X server of $DISPLAY, with its default screen and an atom cache.
// Use one connection from one thread at a time.
class XcbConnection {
public:
    // Absent when no X server answers.
    static std::unique_ptr<XcbConnection> open();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_screen->root; }

    xcb_atom_t atom(const char* name);
    // Interns many atoms in one round trip.
    void preloadAtoms(const std::vector<const char*>& names);
    QString atomName(xcb_atom_t atom);

    bool hasExtension(xcb_extension_t* extension) const;
    // An unmapped 1x1 input-only window on the root, for properties and events only.
    xcb_window_t createHiddenWindow(uint32_t eventMask = 0);
    // Asks XFixes to report every change of the selection's owner (a new owner, the owner's
    // window destroyed or its client gone) on this connection, to a hidden window. The first
    // XFixes event code, or nothing when the server has no XFixes.
    std::optional<uint8_t> watchSelectionOwner(xcb_atom_t selection);
    // Whether a compositing manager owns _NET_WM_CM_S<screen> now (one round trip).
    bool hasCompositingManager();
    // A round trip: every request sent before it has been handled by the server.
    static void sync(xcb_connection_t* connection);
    // The child of the root that holds `window` (a window manager's frame, or the window
    // itself); none when the window is the root or does not exist.
    xcb_window_t topLevelOf(xcb_window_t window);
    // The same for many windows, asked together: one round trip per level of nesting.
    std::vector<xcb_window_t> topLevelsOf(const std::vector<xcb_window_t>& windows);
    static xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window);
    static std::vector<xcb_window_t> topLevelsOf(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows);
    // Qt's own connection (requests on it follow Qt's for the same windows); null off X11.
    static xcb_connection_t* qtConnection();
    // The atom of `name` on any connection, made when missing; none when the server fails.
    static xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
    // The process of the client that made `window`, as the server knows it: the other end of
    // that client's local connection, which no property can fake (one round trip after the first,
    // which also asks for the XRes version). Absent for a remote client or without XRes 1.2.
    std::optional<qint32> processOf(xcb_window_t window);
    // XRes: whether the version asked answers client processes (1.2 and later), and the process
    // in an answer of QueryClientIds asked with the local-process mask.
    static bool answersClientIds(xcb_connection_t* connection, xcb_res_query_version_cookie_t cookie);
    static std::optional<qint32> processFromClientIds(xcb_connection_t* connection,
                                                      xcb_res_query_client_ids_cookie_t cookie);
    // Asks the window manager to add `state` (an atom such as _NET_WM_STATE_ABOVE) to a mapped
    // client window's _NET_WM_STATE, or to remove it: the client message EWMH names, as the
    // application asks it. Flushed.
    static void askWindowState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t stateAtom,
                               xcb_atom_t state, bool add);
    // Tells the requestor of a selection that its answer is in `property` (XCB_ATOM_NONE: refused).
    static void answerSelectionRequest(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                                       xcb_atom_t property);

private:
    XcbConnection(xcb_connection_t* connection, int screenNumber, xcb_screen_t* screen);

    xcb_connection_t* m_connection;
    int m_screenNumber;
    xcb_screen_t* m_screen;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    std::optional<bool> m_answersClientIds; // asked once
};

} // namespace vorlith
