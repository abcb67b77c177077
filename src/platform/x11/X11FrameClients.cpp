/*
 * Finds, for frames that are children of the root, the window below each that carries WM_STATE.
 * `find` walks down level by level, at most `searchDepth` levels. On each level it first sends
 * every property request and then reads the replies, and it does the same with the tree queries
 * for the next level, so each level costs two round trips. `childrenOf` reads one tree reply, and
 * `below` runs `find` for a single frame. The caller supplies the interned WM_STATE atom, and when
 * it is none every result is none.
 */
#include "platform/x11/X11FrameClients.h"

#include "platform/x11/XcbConnection.h"

#include <algorithm>
#include <utility>

namespace vorlith {

std::vector<xcb_window_t> X11FrameClients::childrenOf(xcb_connection_t* connection, xcb_query_tree_cookie_t cookie)
{
    // The error pointer is null, so when the window is already gone the reply is empty and the
    // frame simply has no children.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookie, nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

std::vector<std::optional<xcb_window_t>> X11FrameClients::find(xcb_connection_t* connection, xcb_atom_t wmState,
                                                               const std::vector<std::vector<xcb_window_t>>& childrenOfEach)
{
    std::vector<std::optional<xcb_window_t>> clients(childrenOfEach.size());
    if (wmState == XCB_ATOM_NONE)
        return clients;
    // Each window is tagged with the index of the frame it belongs to, so one flat list can hold
    // every frame's windows on a level. For example, frame 0 with children [D, W] gives entries
    // (0,D) and (0,W).
    std::vector<std::pair<std::size_t, xcb_window_t>> level; // frame index, window to look at
    for (std::size_t i = 0; i < childrenOfEach.size(); ++i)
        for (xcb_window_t child : childrenOfEach[i])
            level.emplace_back(i, child);
    // The loop stops early once no frame has windows left to look at, so a level with no children
    // costs no further requests.
    for (int depth = 1; depth <= searchDepth && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        states.reserve(level.size());
        // A zero-length property request is enough: only the reply's type is read, and a type of
        // none means the window lacks WM_STATE.
        for (const auto& entry : level)
            states.push_back(xcb_get_property(connection, 0, entry.second, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        // Every reply is read, also of the frames resolved on this level, so none stays queued.
        for (std::size_t k = 0; k < level.size(); ++k) {
            XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(connection, states[k], nullptr));
            std::optional<xcb_window_t>& client = clients[level[k].first];
            // `!client` keeps the first match in list order. Two children of one frame that both
            // carry WM_STATE resolve to the bottom one.
            if (state && state->type != XCB_ATOM_NONE && !client)
                client = level[k].second;
        }
        // Leaving at the last level here avoids asking for children that would never be searched.
        if (depth == searchDepth)
            break;
        // Frames that are already resolved drop out, so the next level's tree queries cover only
        // frames that still have no client.
        std::erase_if(level, [&](const auto& entry) { return clients[entry.first].has_value(); });
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        for (const auto& entry : level)
            trees.push_back(xcb_query_tree(connection, entry.second));
        std::vector<std::pair<std::size_t, xcb_window_t>> next;
        for (std::size_t k = 0; k < level.size(); ++k)
            for (xcb_window_t child : childrenOf(connection, trees[k]))
                next.emplace_back(level[k].first, child);
        level = std::move(next);
    }
    return clients;
}

std::optional<xcb_window_t> X11FrameClients::below(xcb_connection_t* connection, xcb_atom_t wmState, xcb_window_t frame)
{
    if (wmState == XCB_ATOM_NONE)
        return std::nullopt;
    // The tree request is sent here and its reply is read by `childrenOf`. `find` then returns
    // exactly one entry, so `front()` is valid.
    return find(connection, wmState, {childrenOf(connection, xcb_query_tree(connection, frame))}).front();
}

} // namespace vorlith
