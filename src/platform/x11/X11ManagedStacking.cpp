#include "platform/x11/X11ManagedStacking.h"

#include "platform/x11/XcbConnection.h"

#include <algorithm>

namespace vorlith {

std::vector<X11ManagedStacking::Move> X11ManagedStacking::moves(const std::vector<std::optional<size_t>>& positions,
                                                                std::optional<size_t> keyboard)
{
    // Every standing window beneath the next one up, from the top down, whether or not it
    // stands so now: the window manager may not have made earlier requests of ours yet (a
    // capture's end puts each pin in front in turn), and the server's stacking would then
    // tell a request that is still needed from one that is not. Made in this order, the
    // moves leave the same stacking whatever stood before, and none moves the topmost unless
    // it has not the keyboard while a window beneath it has.
    std::vector<size_t> standing;
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i])
            standing.push_back(i);
    if (standing.empty())
        return {};
    std::vector<Move> made;
    size_t pivot = standing.size() - 1;
    if (keyboard) {
        if (const auto at = std::find(standing.begin(), standing.end(), *keyboard); at != standing.end()) {
            // The window with the keyboard to the top, those meant above it above it, from it
            // upwards.
            pivot = size_t(at - standing.begin());
            made.push_back({standing[pivot], std::nullopt, true});
            for (size_t k = pivot + 1; k < standing.size(); ++k)
                made.push_back({standing[k], standing[k - 1], true});
            // Those meant beneath it stand beneath it once it is raised: none is asked beneath
            // it, only beneath one another.
            if (pivot == 0)
                return made;
            --pivot;
        }
    }
    for (size_t k = pivot; k >= 1; --k)
        made.push_back({standing[k - 1], standing[k], false});
    return made;
}

bool X11ManagedStacking::available(XcbConnection& connection)
{
    return connection.supports("_NET_RESTACK_WINDOW");
}

namespace {

void askRestack(XcbConnection& connection, uint32_t window, uint32_t sibling, uint8_t mode)
{
    // From a pager, as the user's own wish; without a sibling, to the top of its layer.
    XcbConnection::askWindowManager(connection.get(), connection.root(), window, connection.atom("_NET_RESTACK_WINDOW"),
                                    {2, sibling, mode, 0, 0});
}

// Sent to the root rather than made on the window: a framed window is no sibling of the other
// window's frame, and the server would refuse the request before redirecting it.
void askConfigure(XcbConnection& connection, uint32_t window, uint32_t sibling, uint8_t mode)
{
    xcb_configure_request_event_t request = {};
    request.response_type = XCB_CONFIGURE_REQUEST;
    request.stack_mode = mode;
    request.parent = connection.root();
    request.window = window;
    request.sibling = sibling;
    request.value_mask = XCB_CONFIG_WINDOW_STACK_MODE | (sibling != XCB_WINDOW_NONE ? XCB_CONFIG_WINDOW_SIBLING : 0);
    xcb_send_event(connection.get(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
}

} // namespace

bool X11ManagedStacking::order(XcbConnection& connection, const std::vector<uint32_t>& windows,
                               const std::vector<uint32_t>& children, Request request)
{
    // A managed window stands where its frame does; so does the window with the keyboard, which
    // may be the frame itself.
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::vector<xcb_window_t> asked(windows.begin(), windows.end());
    asked.push_back(focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE));
    std::vector<xcb_window_t> tops = connection.topLevelsOf(asked);
    const xcb_window_t focusTop = tops.back();
    tops.pop_back();
    std::vector<std::optional<size_t>> positions;
    std::optional<size_t> keyboard;
    bool framed = false;
    for (size_t i = 0; i < tops.size(); ++i) {
        const auto at = std::find(children.begin(), children.end(), tops[i]);
        positions.push_back(tops[i] == XCB_WINDOW_NONE || at == children.end()
                                ? std::nullopt
                                : std::optional(size_t(at - children.begin())));
        framed = framed || (tops[i] != XCB_WINDOW_NONE && tops[i] != windows[i]);
        if (tops[i] != XCB_WINDOW_NONE && tops[i] == focusTop)
            keyboard = i;
    }
    if (request == Request::configure && !framed)
        return false;
    for (const Move& move : moves(positions, keyboard)) {
        const uint8_t mode = move.above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
        const uint32_t sibling = move.sibling ? windows[*move.sibling] : uint32_t(XCB_WINDOW_NONE);
        if (request == Request::restack)
            askRestack(connection, windows[move.window], sibling, mode);
        else
            askConfigure(connection, windows[move.window], sibling, mode);
    }
    xcb_flush(c);
    return true;
}

} // namespace vorlith
