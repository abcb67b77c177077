#pragma once

#include "platform/x11/X11ConfigureReports.h"

#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QWidget;

namespace vorlith {

class XcbConnection;
class X11SatelliteStack;

// What the server says of how windows stand. It reads the events of the root's children that a
// private connection selects (SubstructureNotify on the root: maps, configures, reparents,
// destroys; PropertyNotify, for the window manager's _NET_SUPPORTED) and
// tells a restack of another program's window, which our windows that bypass the window manager
// answer by rising again, from a restack of a frame that satellites follow (a move or a resize
// moves nothing). It installs the reader of Qt's own ConfigureNotify events that says where the
// server put a managed window of ours (X11ConfigureReports). And it answers whether our windows
// already stand as a restack would leave them, so that one that would change nothing is not made.
class X11StackingObserver {
public:
    // What a batch of the root's events asks for.
    struct Changes {
        bool foreignRestack = false; // another program's window was mapped or restacked
        bool ownerRestacked = false; // a frame that satellites follow may have been restacked
        bool supportChanged = false; // the window manager's _NET_SUPPORTED changed
    };

    // `reported` gets a window of ours and its top-left corner in the root's pixels, or no
    // corner when only its place inside a frame was told (X11ConfigureReports); `bypasses` says
    // whether a window of ours bypasses the window manager.
    X11StackingObserver(XcbConnection& xcb, const X11SatelliteStack& satellites, X11ConfigureReports::Reported reported,
                        std::function<bool(uint32_t window)> bypasses = {});
    ~X11StackingObserver();
    X11StackingObserver(const X11StackingObserver&) = delete;
    X11StackingObserver& operator=(const X11StackingObserver&) = delete;

    // Reads one event of the private connection; others than the root's children's are ignored.
    void read(const xcb_generic_event_t* event, Changes& changes);

    // The windows (bottom first) and their satellites stand as a restack would leave them, and
    // no other program's window shows above them where our raises would change that.
    bool standsAsWanted(const std::vector<QWidget*>& raised) const;

    // Whether the window manager puts a window beneath another at our word
    // (X11ManagedStacking::available): read once, and again only after the root's
    // _NET_SUPPORTED changed (a window manager started, or another took over).
    bool windowManagerRestacks();
    // Whether the window manager draws the shadows handed to it (X11ManagerShadows::supported),
    // read the same way.
    bool windowManagerDrawsShadows();

private:
    // Any top-level of this process, placed or not (a dialog's popup, a message box).
    static bool ownsWindow(uint32_t window);
    // Other programs' viewable children of the root from index `from` up, bottom first.
    static std::vector<uint32_t> viewableOthers(const std::vector<uint32_t>& children, size_t from,
                                                const std::set<uint32_t>& ours);
    // Each window's rectangle on the root (its border included), empty when it is gone.
    static std::vector<QRect> geometries(const std::vector<uint32_t>& windows);
    // The root's child is a dock or panel (_NET_WM_WINDOW_TYPE_DOCK, on it or on the client
    // its frame holds, X11FrameClients); remembered until it is destroyed.
    bool isDock(uint32_t window) const;
    // A mapped child of the root that may put an owner's top-level over its satellites: an
    // owner's recorded top-level, or a frame holding an owner a few levels down.
    bool holdsOwner(uint32_t window) const;

    // The child left the root (destroyed, or reparented into another window): nothing recorded
    // of it is needed again.
    void forget(uint32_t window);

    XcbConnection& m_xcb;
    const X11SatelliteStack& m_satellites;
    struct Atoms {
        xcb_atom_t type = XCB_ATOM_NONE, dock = XCB_ATOM_NONE, wmState = XCB_ATOM_NONE, supported = XCB_ATOM_NONE;
    } m_atoms; // interned once
    // What the window manager supports: unknown until asked, and after a change.
    std::optional<bool> m_windowManagerRestacks;
    std::optional<bool> m_windowManagerDrawsShadows;
    std::unique_ptr<X11ConfigureReports> m_configureReports;
    // Where each child of the root was last reported, to tell a restack from a move.
    struct StackRecord {
        uint32_t above = 0; // its sibling directly below
        QRect geometry;
    };
    std::unordered_map<uint32_t, StackRecord> m_stackRecords;
    mutable std::unordered_map<uint32_t, bool> m_docks;
};

} // namespace vorlith
