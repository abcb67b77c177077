/*
 * Tracks X server time in two ways. A native event filter on Qt's connection never consumes
 * events. It keeps the latest time seen on any event that carries one, and for each window it
 * keeps that latest time when keyboard focus arrives there. now() asks the server directly
 * instead, over a private connection opened on first use. It makes a zero-length property append
 * whose PropertyNotify carries the server's time, polling for it until answerTime runs out.
 */
#include "platform/x11/X11ServerClock.h"

#include "platform/x11/XcbConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace vorlith {

namespace {

// The major opcode of XInput on Qt's connection (Qt reads the pointer through XInput 2), 0
// without it.
uint8_t inputExtensionOf(xcb_connection_t* connection)
{
    // The length passed is sizeof name - 1, leaving out the terminating zero.
    static const char name[] = "XInputExtension";
    XcbReply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr));
    return reply && reply->present ? reply->major_opcode : uint8_t(0);
}

// memcpy reads the 32-bit field at any byte offset without casting to a misaligned pointer.
uint32_t timeAt(const xcb_generic_event_t& event, std::size_t offset)
{
    uint32_t time = 0;
    std::memcpy(&time, reinterpret_cast<const char*>(&event) + offset, sizeof time);
    return time;
}

// The server's time on an event that carries one.
std::optional<uint32_t> stampOf(const xcb_generic_event_t& event, uint8_t inputExtension)
{
    // Masking with 0x7f drops the bit that marks an event sent by another client, so such events
    // are stamped too.
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        // These core events all carry their time at the same position as a key press, so one cast
        // reads each of them.
        return reinterpret_cast<const xcb_key_press_event_t&>(event).time;
    case XCB_PROPERTY_NOTIFY:
        return reinterpret_cast<const xcb_property_notify_event_t&>(event).time;
    case XCB_SELECTION_CLEAR:
        return reinterpret_cast<const xcb_selection_clear_event_t&>(event).time;
    case XCB_SELECTION_REQUEST:
        return reinterpret_cast<const xcb_selection_request_event_t&>(event).time;
    case XCB_SELECTION_NOTIFY:
        return reinterpret_cast<const xcb_selection_notify_event_t&>(event).time;
    case XCB_GE_GENERIC:
        // Every XInput 2 event: its type and device (two 16-bit fields after the generic
        // header's length), then the time.
        if (inputExtension != 0 && reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension == inputExtension)
            return timeAt(event, 12);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

// Without Qt's xcb connection no filter is installed, so the recorded times stay empty and
// keyboardCameTo finds nothing.
X11ServerClock::X11ServerClock()
{
    xcb_connection_t* qt = XcbConnection::qtConnection();
    if (!qt)
        return;
    m_inputExtension = inputExtensionOf(qt);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

X11ServerClock::~X11ServerClock()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

// Returning false in every case lets Qt go on handling each event.
bool X11ServerClock::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    if ((event.response_type & 0x7f) == XCB_FOCUS_IN) {
        // As Qt reads them: a focus that stays where the pointer is moves no keyboard.
        const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
        // FocusIn carries no time of its own, so the latest time seen before it stands in. Nothing
        // is recorded until some time has been seen.
        if (focus.detail != XCB_NOTIFY_DETAIL_POINTER && m_latest)
            m_keyboardCame[focus.event] = *m_latest;
    } else if (const std::optional<uint32_t> time = stampOf(event, m_inputExtension); time && *time != XCB_CURRENT_TIME) {
        // Zero (XCB_CURRENT_TIME) is not a real time and is skipped. The stored value advances
        // through serverTime::later rather than being plainly replaced.
        m_latest = m_latest ? serverTime::later(*m_latest, *time) : *time;
    }
    return false;
}

std::optional<uint32_t> X11ServerClock::keyboardCameTo(uint64_t window) const
{
    const auto came = m_keyboardCame.find(window);
    return came == m_keyboardCame.end() ? std::nullopt : std::optional(came->second);
}

std::optional<uint32_t> X11ServerClock::now()
{
    if (!XcbConnection::qtConnection())
        return std::nullopt;
    // If opening fails, nothing is kept, and the next call tries again.
    if (!m_xcb) {
        m_xcb = XcbConnection::open();
        if (!m_xcb)
            return std::nullopt;
        m_window = m_xcb->createHiddenWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
        m_stampProperty = m_xcb->atom("VORLITH_TIMESTAMP");
    }
    xcb_connection_t* connection = m_xcb->get();
    // Appending nothing to a property changes nothing, but the server reports it with its time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, m_window, m_stampProperty, XCB_ATOM_INTEGER, 8, 0, nullptr);
    xcb_flush(connection);
    const QDeadlineTimer deadline(answerTime);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // Frees each event as the loop moves on. Events other than our stamp are dropped,
            // since this private connection serves only this query.
            const XcbReply<xcb_generic_event_t> held(event);
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify->window == m_window
                && notify->atom == m_stampProperty)
                return notify->time;
        }
        // Gives up when the connection broke or answerTime has passed without the notify.
        if (xcb_connection_has_error(connection) || deadline.hasExpired())
            return std::nullopt;
        pollfd entry{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&entry, 1, int(std::max<qint64>(deadline.remainingTime(), 1)));
    }
}

} // namespace vorlith
