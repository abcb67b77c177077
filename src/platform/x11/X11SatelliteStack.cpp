/*
 * Keeps, per owner, its satellites in the order they were attached, and stacks the visible ones,
 * with one sibling-and-Above configure request each, as a chain directly above the owner's
 * top-level on Qt's connection. restack reads the root's children first and sends nothing when the
 * chain already stands there. restackAll drops groups whose owner is gone and restacks each
 * visible owner, and follow defers restackAll to the next turn of the event loop, merging repeated
 * calls. The lookups by native id skip widgets that are gone or have no native window.
 */
#include "platform/x11/X11SatelliteStack.h"

#include "platform/x11/XcbConnection.h"

#include <QTimer>

#include <algorithm>

namespace vorlith {

X11SatelliteStack::X11SatelliteStack(uint32_t root, QObject* parent) : QObject(parent), m_root(root)
{
}

void X11SatelliteStack::attach(QWidget* window, QWidget* owner)
{
    // The assert stops bad calls in debug builds; otherwise the null check below ignores them.
    Q_ASSERT(window && window->isWindow() && owner);
    if (!window || !owner)
        return;
    // Bypassing the window manager: a managed frame would take the clicks meant for the
    // window beneath a click-through ring, and would be stacked as the manager likes.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
                           | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Satellites of one owner share a group; a new owner's group goes at the end. Nothing checks
    // for duplicates, so a window attached twice is listed twice.
    auto group = std::find_if(m_satellites.begin(), m_satellites.end(),
                              [owner](const Satellites& each) { return each.owner == owner; });
    if (group == m_satellites.end()) {
        m_satellites.push_back({owner, {}});
        group = std::prev(m_satellites.end());
    }
    group->windows.emplace_back(window);
}

const X11SatelliteStack::Satellites* X11SatelliteStack::groupOf(const QWidget* owner) const
{
    const auto group = std::find_if(m_satellites.begin(), m_satellites.end(),
                                    [owner](const Satellites& each) { return each.owner == owner; });
    // The pointer refers into m_satellites and holds only until that vector next changes, as in
    // attach or restackAll.
    return group == m_satellites.end() ? nullptr : &*group;
}

QWidget* X11SatelliteStack::ownerOf(const QWidget* window) const
{
    for (const Satellites& group : m_satellites)
        for (const QPointer<QWidget>& each : group.windows)
            if (each == window)
                return group.owner;
    return nullptr;
}

bool X11SatelliteStack::isSatellite(uint32_t window) const
{
    for (const Satellites& group : m_satellites)
        for (const QPointer<QWidget>& each : group.windows)
            if (each && each->testAttribute(Qt::WA_WState_Created) && each->winId() == WId(window))
                return true;
    return false;
}

bool X11SatelliteStack::isVisibleSatelliteOf(const QWidget* owner, uint32_t window) const
{
    if (const Satellites* group = groupOf(owner))
        for (const QPointer<QWidget>& satellite : group->windows)
            if (satellite && satellite->isVisible() && satellite->testAttribute(Qt::WA_WState_Created)
                && satellite->winId() == WId(window))
                return true;
    return false;
}

bool X11SatelliteStack::isOwnerTopLevel(uint32_t window) const
{
    const auto visible = [](const QPointer<QWidget>& each) { return each && each->isVisible(); };
    return std::any_of(m_satellites.begin(), m_satellites.end(), [&](const Satellites& group) {
        // topLevel is what the last restack read, so this answers from that reading, not from the
        // server now.
        return group.topLevel == window && visible(group.owner)
            && std::any_of(group.windows.begin(), group.windows.end(), visible);
    });
}

std::vector<uint32_t> X11SatelliteStack::ownerWindows() const
{
    const auto visible = [](const QPointer<QWidget>& each) { return each && each->isVisible(); };
    std::vector<uint32_t> windows;
    for (const Satellites& group : m_satellites) {
        // Created is tested so that winId returns an existing window and creates none.
        if (visible(group.owner) && group.owner->testAttribute(Qt::WA_WState_Created)
            && std::any_of(group.windows.begin(), group.windows.end(), visible))
            windows.push_back(uint32_t(group.owner->winId()));
    }
    return windows;
}

std::vector<QWidget*> X11SatelliteStack::windows() const
{
    std::vector<QWidget*> windows;
    for (const Satellites& group : m_satellites)
        for (const QPointer<QWidget>& each : group.windows)
            if (each)
                windows.push_back(each);
    return windows;
}

void X11SatelliteStack::restack(QWidget* owner)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    // Nothing is sent for an owner hidden or without a native window, nor without Qt's connection.
    if (!c || !owner || !owner->isVisible() || !owner->testAttribute(Qt::WA_WState_Created))
        return;
    auto found = std::find_if(m_satellites.begin(), m_satellites.end(),
                              [owner](const Satellites& each) { return each.owner == owner; });
    if (found == m_satellites.end())
        return;
    // Gone satellites are dropped here, so the loop below can dereference each remaining entry.
    std::erase_if(found->windows, [](const QPointer<QWidget>& each) { return !each; });
    // Each directly above the one before it, the first directly above the owner's frame:
    // nothing else of ours moves, and the owner's dialogs (above its frame) stay above.
    const std::vector<uint32_t> wanted = group(owner);
    // An owner whose top-level cannot be found records 0, which isOwnerTopLevel matches against no
    // window of the root.
    found->topLevel = wanted.empty() ? 0 : wanted.front();
    // Standing so already: a request would still be answered with events for every window.
    if (wanted.empty() || directlyAbove(wanted, rootChildren()))
        return;
    // Each request names the window before it as sibling, the first names the top-level, so the
    // chain is built bottom up; hidden satellites are skipped, as group lists only visible ones.
    xcb_window_t sibling = wanted.front();
    for (const QPointer<QWidget>& satellite : found->windows) {
        if (!satellite->isVisible())
            continue;
        const xcb_window_t window = xcb_window_t(satellite->winId());
        const uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        sibling = window;
    }
    // Flushed so the requests reach the server now, not when Qt next flushes.
    xcb_flush(c);
}

void X11SatelliteStack::restackAll()
{
    // Groups whose owner was deleted are removed for good, satellites included.
    std::erase_if(m_satellites, [](const Satellites& each) { return !each.owner; });
    for (const Satellites& each : m_satellites)
        if (each.owner->isVisible())
            restack(each.owner);
}

void X11SatelliteStack::follow()
{
    if (m_followQueued || m_satellites.empty())
        return;
    m_followQueued = true;
    // The flag is cleared before restackAll, so a follow asked during it or during onFollowed
    // queues another turn.
    QTimer::singleShot(0, this, [this] {
        m_followQueued = false;
        restackAll();
        if (onFollowed)
            onFollowed();
    });
}

std::vector<uint32_t> X11SatelliteStack::group(QWidget* window) const
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created))
        return {};
    const uint32_t top = XcbConnection::topLevelOf(c, uint32_t(window->winId()));
    if (top == XCB_WINDOW_NONE)
        return {};
    // The top-level leads the list, so callers compare the whole chain, frame included, with the
    // root's children.
    std::vector<uint32_t> windows{top};
    if (const Satellites* each = groupOf(window))
        for (const QPointer<QWidget>& satellite : each->windows)
            if (satellite && satellite->isVisible())
                windows.push_back(uint32_t(satellite->winId()));
    return windows;
}

std::vector<uint32_t> X11SatelliteStack::rootChildren() const
{
    // On Qt's connection: the requests Qt has queued for our windows are done first.
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return {};
    // QueryTree lists the root's children in stacking order, bottom first; a failed request yields
    // a null reply and so an empty list.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<uint32_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

bool X11SatelliteStack::directlyAbove(const std::vector<uint32_t>& group, const std::vector<uint32_t>& children)
{
    // group must not be empty, as front is read; restack checks that first. A missing front gives
    // first at end, a distance of 0, hence false. Example: {F, A} in {R, F, A, X}: two windows
    // remain from F and both match, so true.
    const auto first = std::find(children.begin(), children.end(), group.front());
    return size_t(children.end() - first) >= group.size() && std::equal(group.begin(), group.end(), first);
}

} // namespace vorlith
