/*
 * Reads how the server stacks this process's top-level windows, on Qt's own connection.
 * frontToBack matches each visible, created widget to the root child that holds it (its frame,
 * when managed) and walks the root's children from the top down. underPointer asks the server
 * which root child takes the pointer and compares it with the owner's top-level and visible
 * satellites. Nothing is kept between calls.
 */
#include "platform/x11/X11StackedWindows.h"

#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/XcbConnection.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace vorlith {

std::vector<QWidget*> X11StackedWindows::frontToBack(uint32_t root)
{
    std::vector<QWidget*> result;
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return result;
    // Every walk up to the root at once.
    std::vector<QWidget*> widgets;
    std::vector<xcb_window_t> natives;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->testAttribute(Qt::WA_WState_Created)) {
            widgets.push_back(widget);
            natives.push_back(xcb_window_t(widget->winId()));
        }
    // tops[i] is read as widgets[i]'s top-level; a NONE entry leaves that widget out of the
    // result.
    const std::vector<xcb_window_t> tops = XcbConnection::topLevelsOf(c, natives);
    QHash<uint32_t, QWidget*> byTopLevel;
    for (size_t i = 0; i < widgets.size(); ++i)
        if (tops[i] != XCB_WINDOW_NONE)
            byTopLevel.insert(tops[i], widgets[i]);
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children bottom first, so walking from the end yields the topmost first;
    // other programs' children find no widget and are skipped.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) // top first
        if (QWidget* widget = byTopLevel.value(children[i]))
            result.push_back(widget);
    return result;
}

bool X11StackedWindows::underPointer(const QWidget* owner, const X11SatelliteStack& satellites, uint32_t root)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c || !owner || !owner->isVisible() || !owner->testAttribute(Qt::WA_WState_Created))
        return false;
    XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    // The child is NONE over the bare root, and same_screen is false when the pointer is on
    // another screen.
    if (!pointer || !pointer->same_screen || pointer->child == XCB_WINDOW_NONE)
        return false;
    return satellites.isVisibleSatelliteOf(owner, pointer->child)
        || XcbConnection::topLevelOf(c, uint32_t(owner->winId())) == pointer->child;
}

} // namespace vorlith
