// A window manager for the tests, playing two ways real ones behave: it answers every
// configure request late (as a window manager on a loaded machine does), in order, and it
// keeps docks (_NET_WM_WINDOW_TYPE_DOCK, a panel such as trayer) above every other window it
// manages, as window managers with a dock layer do. It neither reparents nor decorates: a
// window stays a child of the root. Usage: peer_wm [delay=MS]. Prints "ready" once it manages
// the screen, then runs until a line other than "answers" comes on its standard input or the
// input closes. "answers" is answered "answers pending=N granted=M": the configure requests the
// server had passed on when it was asked and not yet granted, and those granted so far.
#include "support/XcbPeer.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
    Clock::time_point due;
    xcb_configure_request_event_t request;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool isDock(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, xcb_atom_t dock)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + count, dock) != atoms + count;
    }
    std::free(reply);
    return found;
}

// Does what the client asked, all of it.
void grant(xcb_connection_t* c, const xcb_configure_request_event_t& r)
{
    uint32_t values[7];
    uint16_t mask = 0;
    int n = 0;
    const auto add = [&](uint16_t bit, uint32_t value) {
        if (r.value_mask & bit) {
            mask |= bit;
            values[n++] = value;
        }
    };
    add(XCB_CONFIG_WINDOW_X, uint32_t(int32_t(r.x)));
    add(XCB_CONFIG_WINDOW_Y, uint32_t(int32_t(r.y)));
    add(XCB_CONFIG_WINDOW_WIDTH, r.width);
    add(XCB_CONFIG_WINDOW_HEIGHT, r.height);
    add(XCB_CONFIG_WINDOW_BORDER_WIDTH, r.border_width);
    add(XCB_CONFIG_WINDOW_SIBLING, r.sibling);
    add(XCB_CONFIG_WINDOW_STACK_MODE, r.stack_mode);
    xcb_configure_window(c, r.window, mask, values);
}

} // namespace

int main(int argc, char** argv)
{
    int delayMs = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "delay=", 6) == 0)
            delayMs = std::atoi(argv[i] + 6);
    const vorlith::peer::Connection peer = vorlith::peer::connect();
    if (!peer.connection)
        return 1;
    xcb_connection_t* c = peer.connection;
    const xcb_window_t root = peer.screen->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t* error =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        std::fprintf(stderr, "peer_wm: another window manager runs\n");
        return 1;
    }
    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockType = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<xcb_window_t> docks;
    std::deque<Pending> pending;
    // Docks stand above whatever else was just raised.
    const auto raiseDocks = [&] {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        for (xcb_window_t dock : docks)
            xcb_configure_window(c, dock, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    };

    long long granted = 0;
    const auto handle = [&](xcb_generic_event_t* event) {
        switch (event->response_type & 0x7F) {
        case XCB_MAP_REQUEST: {
            const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            if (isDock(c, window, type, dockType))
                docks.push_back(window);
            xcb_map_window(c, window);
            raiseDocks();
            break;
        }
        case XCB_CONFIGURE_REQUEST:
            pending.push_back(
                {Clock::now() + std::chrono::milliseconds(delayMs), *reinterpret_cast<xcb_configure_request_event_t*>(event)});
            break;
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            docks.erase(std::remove(docks.begin(), docks.end(), window), docks.end());
            break;
        }
        default:
            break;
        }
        std::free(event);
    };
    // What the test asks; false when it says to end.
    std::string input;
    const auto readInput = [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        input.append(buffer, size_t(n));
        for (size_t end; (end = input.find('\n')) != std::string::npos;) {
            const std::string line = input.substr(0, end);
            input.erase(0, end + 1);
            if (line != "answers")
                return false;
            // A round trip: every request the server passed on before it is in the queue.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            while (xcb_generic_event_t* event = xcb_poll_for_event(c))
                handle(event);
            std::printf("answers pending=%zu granted=%lld\n", pending.size(), granted);
            std::fflush(stdout);
        }
        return true;
    };

    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            handle(event);
        while (!pending.empty() && pending.front().due <= Clock::now()) {
            const xcb_configure_request_event_t request = pending.front().request;
            pending.pop_front();
            grant(c, request);
            ++granted;
            if (request.value_mask & XCB_CONFIG_WINDOW_STACK_MODE)
                raiseDocks();
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return 1;
        int timeout = -1;
        if (!pending.empty())
            timeout = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now()).count() + 1));
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0)
            return 1;
        if ((fds[1].revents & (POLLIN | POLLHUP)) && !readInput())
            break;
    }
    xcb_disconnect(c);
    return 0;
}
