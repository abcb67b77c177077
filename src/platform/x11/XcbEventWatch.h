#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vorlith {

// Reads the events of one private xcb connection from the main thread's event loop and hands
// each to `onEvent`, then tells `onBatchEnd` (when given) that a batch of one or more ended.
//
// - When the socket has something, it is read (`xcb_poll_for_event`).
// - A reply waited for on the connection reads whatever events came before it into xcb's own
//   queue, and the socket does not announce those again. So at every turn of the event loop
//   (before it sleeps, and as it wakes or turns without sleeping) what xcb holds already is
//   emptied, without reading the socket (`xcb_poll_for_queued_event`): the loop turns for the
//   program's whole life, and a read there would be a system call at every turn.
// - A handler may wait on the same connection (the events that wait brings are read in the same
//   batch) or run a nested event loop: reads asked for meanwhile are refused, and the socket's
//   notices are held back until the batch ends, so a nested loop neither reads the events out
//   of order nor spins on a socket nobody reads.
// - On a connection error it stops watching: the socket would announce its end forever.
//
// The owner destroys the watch before its connection. Main thread only.
class XcbEventWatch final {
public:
    using Handler = std::function<void(const xcb_generic_event_t& event)>;

    XcbEventWatch(xcb_connection_t* connection, Handler onEvent, std::function<void()> onBatchEnd = {});
    ~XcbEventWatch();
    XcbEventWatch(const XcbEventWatch&) = delete;
    XcbEventWatch& operator=(const XcbEventWatch&) = delete;

    // Reads the socket and the queue now (after requests whose events are wanted at once);
    // nothing while a batch is being handled.
    void read();
    // Whether a batch is being handled: a handler (or what it called) is running.
    bool reading() const { return m_reading; }
    // False once the connection failed.
    bool watching() const;

private:
    enum class Source { socket, queued };
    void drain(Source from);

    xcb_connection_t* m_connection;
    Handler m_onEvent;
    std::function<void()> m_onBatchEnd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_reading = false;
    bool m_noticesHeld = false;
};

} // namespace vorlith
