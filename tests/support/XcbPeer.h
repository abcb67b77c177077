#pragma once

// What the peer programs share: small X clients of another process that tests and benchmarks
// start (tests/platform/ColourWindow.cpp, bench/peers/window_crowd.cpp). Plain xcb, no Qt.

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace vorlith::peer {

struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
};

// The default screen of $DISPLAY; a null connection when no server answers.
inline Connection connect()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    return {c, it.data};
}

// The atom of `name`, made when missing; XCB_ATOM_NONE when the server fails to answer.
inline xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

enum class Pumped { done, timedOut, inputClosed, failed };

// The one loop that waits for a connection's events: hands each to `onEvent` until it answers
// true (done), `timeout` passes (timedOut; a negative one never does), the descriptor `input`
// (-1: none) reaches its end (inputClosed) or the connection fails (failed).
template<typename OnEvent>
Pumped pumpEvents(xcb_connection_t* c, OnEvent onEvent, std::chrono::milliseconds timeout, int input = -1)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {input, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool done = onEvent(event);
            std::free(event);
            if (done)
                return Pumped::done;
        }
        if (xcb_connection_has_error(c))
            return Pumped::failed;
        int wait = -1;
        if (timeout.count() >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return Pumped::timedOut;
            wait = int(left.count());
        }
        if (poll(fds, input >= 0 ? 2 : 1, wait) < 0 && errno != EINTR)
            return Pumped::failed;
        if (input >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[64];
            if (read(input, buffer, sizeof buffer) <= 0)
                return Pumped::inputClosed;
        }
    }
}

// Hands every event to onEvent until standard input closes (the starter let go) or the
// connection fails; then disconnects. Returns the program's exit status.
template<typename OnEvent>
int serve(xcb_connection_t* c, OnEvent onEvent)
{
    const auto handle = [&](xcb_generic_event_t* event) {
        onEvent(event);
        return false;
    };
    const Pumped end = pumpEvents(c, handle, std::chrono::milliseconds(-1), STDIN_FILENO);
    xcb_disconnect(c);
    return end == Pumped::inputClosed ? 0 : 1;
}

} // namespace vorlith::peer
