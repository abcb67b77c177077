#include "platform/x11/X11StackingObserver.h"

#include "platform/x11/X11ConfigureReports.h"
#include "platform/x11/X11FrameClients.h"
#include "platform/x11/X11ManagedStacking.h"
#include "platform/x11/X11ManagerShadows.h"
#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace vorlith {

X11StackingObserver::X11StackingObserver(XcbConnection& xcb, const X11SatelliteStack& satellites,
                                         X11ConfigureReports::Reported reported,
                                         std::function<bool(uint32_t window)> bypasses)
    : m_xcb(xcb), m_satellites(satellites)
{
    xcb.preloadAtoms({"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "WM_STATE", "_NET_SUPPORTED"});
    m_atoms = {xcb.atom("_NET_WM_WINDOW_TYPE"), xcb.atom("_NET_WM_WINDOW_TYPE_DOCK"), xcb.atom("WM_STATE"),
               xcb.atom("_NET_SUPPORTED")};
    // The root's property changes too, added to what this connection already selects there.
    xcb_connection_t* c = xcb.get();
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb.root()), nullptr));
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0u) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, xcb.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    if (qGuiApp && XcbConnection::qtConnection()) {
        m_configureReports = std::make_unique<X11ConfigureReports>(xcb.root(), std::move(reported), std::move(bypasses));
        qGuiApp->installNativeEventFilter(m_configureReports.get());
    }
}

X11StackingObserver::~X11StackingObserver()
{
    if (m_configureReports && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_configureReports.get());
}

void X11StackingObserver::read(const xcb_generic_event_t* event, Changes& changes)
{
    switch (event->response_type & 0x7F) {
    case XCB_MAP_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        const bool ours = ownsWindow(window);
        changes.foreignRestack |= !ours;
        // Only a map that can stand an owner over its satellites moves a group: a window of ours
        // (an owner without a frame), or a frame made for an owner. Other programs' tooltips,
        // menus and notices map many times a second and hold none of ours.
        if (!changes.ownerRestacked && !m_satellites.isSatellite(window))
            changes.ownerRestacked = ours || holdsOwner(window);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        changes.foreignRestack |= !ownsWindow(configure->window);
        // Satellites follow a restack, not a move or a resize (a pin being zoomed). A changed
        // sibling says the window was restacked, and a window now directly above an owner's
        // frame or a satellite stands inside a group. So does an owner's frame reported with
        // its geometry as it was: its recorded sibling may look unchanged while it has jumped
        // over others, since windows moved around it (our own satellites, another window raised
        // over it) send it no event. Another program's window reported so (a clock or a panel
        // raised over another many times a second) has moved nothing of ours.
        const StackRecord now{configure->above_sibling,
                              QRect(configure->x, configure->y, configure->width, configure->height)};
        auto [record, added] = m_stackRecords.try_emplace(configure->window, now);
        const bool unchanged = !added && record->second.geometry == now.geometry;
        const bool restacked = added || record->second.above != now.above
                            || m_satellites.isSatellite(configure->above_sibling)
                            || m_satellites.isOwnerTopLevel(configure->above_sibling)
                            || (unchanged && m_satellites.isOwnerTopLevel(configure->window));
        record->second = now;
        changes.ownerRestacked |= restacked && !m_satellites.isSatellite(configure->window);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        forget(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    case XCB_REPARENT_NOTIFY: {
        // A window manager framing a client: the client is no child of the root any more.
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (reparent->parent != m_xcb.root())
            forget(reparent->window);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == m_xcb.root() && property->atom == m_atoms.supported) {
            m_windowManagerRestacks.reset();
            m_windowManagerDrawsShadows.reset();
            changes.supportChanged = true;
        }
        break;
    }
    default:
        break;
    }
}

void X11StackingObserver::forget(uint32_t window)
{
    m_stackRecords.erase(window);
    m_docks.erase(window);
}

bool X11StackingObserver::windowManagerRestacks()
{
    if (!m_windowManagerRestacks)
        m_windowManagerRestacks = X11ManagedStacking::available(m_xcb);
    return *m_windowManagerRestacks;
}

bool X11StackingObserver::windowManagerDrawsShadows()
{
    if (!m_windowManagerDrawsShadows)
        m_windowManagerDrawsShadows = X11ManagerShadows::supported(m_xcb);
    return *m_windowManagerDrawsShadows;
}

bool X11StackingObserver::holdsOwner(uint32_t window) const
{
    if (m_satellites.isOwnerTopLevel(window))
        return true;
    const std::vector<uint32_t> owners = m_satellites.ownerWindows();
    if (owners.empty())
        return false;
    // Looked for among the window's descendants, a level at a time, not by WM_STATE: the window
    // manager may map the frame before it marks the client. A tooltip has no children: one
    // round trip.
    xcb_connection_t* c = m_xcb.get();
    std::vector<xcb_window_t> level{window};
    for (int depth = 0; depth < X11FrameClients::searchDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        for (xcb_window_t each : level)
            trees.push_back(xcb_query_tree(c, each));
        std::vector<xcb_window_t> next;
        for (xcb_query_tree_cookie_t tree : trees) // every reply is read, so none stays queued
            for (xcb_window_t child : X11FrameClients::childrenOf(c, tree))
                next.push_back(child);
        if (std::any_of(next.begin(), next.end(),
                        [&](xcb_window_t child) { return std::find(owners.begin(), owners.end(), child) != owners.end(); }))
            return true;
        level = std::move(next);
    }
    return false;
}

bool X11StackingObserver::ownsWindow(uint32_t window)
{
    for (QWindow* each : QGuiApplication::topLevelWindows())
        if (each->handle() && each->winId() == WId(window))
            return true;
    return false;
}

bool X11StackingObserver::standsAsWanted(const std::vector<QWidget*>& raised) const
{
    if (raised.empty())
        return true;
    const std::vector<uint32_t> children = m_satellites.rootChildren();
    // Each window with its satellites directly above it, the windows in the wanted order.
    std::set<uint32_t> ours;
    auto previous = children.begin();
    std::optional<size_t> lowest;         // our lowest window
    std::optional<size_t> lowestOwnRaise; // our lowest window the server raises at our word
    std::vector<uint32_t> raisedWindows;  // every window of the groups
    for (QWidget* window : raised) {
        const std::vector<uint32_t> group = m_satellites.group(window);
        if (group.empty() || !X11SatelliteStack::directlyAbove(group, children))
            return false;
        const auto at = std::find(previous, children.end(), group.front());
        if (at == children.end())
            return false;
        const size_t index = size_t(at - children.begin());
        if (!lowest)
            lowest = index;
        if (!lowestOwnRaise && window->windowFlags().testFlag(Qt::BypassWindowManagerHint))
            lowestOwnRaise = index;
        previous = at + qsizetype(group.size());
        ours.insert(group.begin(), group.end());
        raisedWindows.insert(raisedWindows.end(), group.begin(), group.end());
    }
    // And no other program's window shows above them where a raise of ours could change that.
    // A window covers ours only where it overlaps one (a window manager keeps windows of its
    // own above everything, off the screen), and a window manager keeps a dock or a panel
    // above the windows it manages by its layer, whatever we raise: only windows that bypass
    // it are raised above a dock at our word.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle())
            ours.insert(uint32_t(window->winId()));
    const std::vector<uint32_t> shown = viewableOthers(children, *lowest, ours);
    if (shown.empty())
        return true;
    const auto indexOf = [&](uint32_t window) {
        return size_t(std::find(children.begin(), children.end(), window) - children.begin());
    };
    const std::vector<QRect> theirs = geometries(shown);
    const std::vector<QRect> mine = geometries(raisedWindows);
    for (size_t i = 0; i < shown.size(); ++i) {
        const size_t index = indexOf(shown[i]);
        if (isDock(shown[i]) && !(lowestOwnRaise && index > *lowestOwnRaise))
            continue;
        for (size_t j = 0; j < raisedWindows.size(); ++j)
            if (indexOf(raisedWindows[j]) < index && theirs[i].intersects(mine[j]))
                return false;
    }
    return true;
}

std::vector<QRect> X11StackingObserver::geometries(const std::vector<uint32_t>& windows)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    std::vector<xcb_get_geometry_cookie_t> asked;
    asked.reserve(windows.size());
    for (uint32_t window : windows)
        asked.push_back(xcb_get_geometry(c, window));
    std::vector<QRect> rects;
    rects.reserve(windows.size());
    for (const xcb_get_geometry_cookie_t& cookie : asked) {
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookie, nullptr));
        rects.push_back(geometry ? QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                                         geometry->height + 2 * geometry->border_width)
                                 : QRect());
    }
    return rects;
}

std::vector<uint32_t> X11StackingObserver::viewableOthers(const std::vector<uint32_t>& children, size_t from,
                                                          const std::set<uint32_t>& ours)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    std::vector<std::pair<uint32_t, xcb_get_window_attributes_cookie_t>> asked;
    for (size_t i = from; i < children.size(); ++i)
        if (!ours.count(children[i]))
            asked.emplace_back(children[i], xcb_get_window_attributes(c, children[i]));
    std::vector<uint32_t> viewable;
    for (const auto& [window, cookie] : asked) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, cookie, nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            viewable.push_back(window);
    }
    return viewable;
}

bool X11StackingObserver::isDock(uint32_t window) const
{
    if (const auto known = m_docks.find(window); known != m_docks.end())
        return known->second;
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return false;
    const auto typed = [&](xcb_window_t each) {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, each, m_atoms.type, XCB_ATOM_ATOM, 0, 16), nullptr));
        if (!reply || reply->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::find(atoms, atoms + count, m_atoms.dock) != atoms + count;
    };
    // The root's child is the program's window, or a window manager's frame holding it as
    // deep as the window list looks for clients.
    bool found = typed(window);
    if (!found)
        if (const std::optional<xcb_window_t> client = X11FrameClients::below(c, m_atoms.wmState, window))
            found = typed(*client);
    m_docks.emplace(window, found);
    return found;
}

} // namespace vorlith
