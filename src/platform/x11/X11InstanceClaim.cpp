#include "platform/x11/X11InstanceClaim.h"

#include "platform/x11/XcbEventWatch.h"

#include <xcb/xfixes.h>

#include <cerrno>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlith {

namespace {

constexpr const char* socketPropertyName = "VORLITH_INSTANCE_SOCKET";
// Far longer than any socket path (sun_path holds 108 bytes), in 32-bit units.
constexpr uint32_t propertyLength = 1024;
// The mark of a holder whose quit is approved.
const QByteArray endingMark = QByteArrayLiteral("ending");

} // namespace

std::unique_ptr<X11InstanceClaim> X11InstanceClaim::open()
{
    std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return nullptr;
    return std::unique_ptr<X11InstanceClaim>(new X11InstanceClaim(std::move(connection)));
}

X11InstanceClaim::~X11InstanceClaim() = default;

X11InstanceClaim::X11InstanceClaim(std::unique_ptr<XcbConnection> connection) : m_x(std::move(connection))
{
    const QByteArray selection = selectionName(::getuid());
    m_x->preloadAtoms({selection.constData(), socketPropertyName});
    m_selection = m_x->atom(selection.constData());
    m_socketProperty = m_x->atom(socketPropertyName);
}

QByteArray X11InstanceClaim::selectionName(uid_t user)
{
    return "VORLITH_INSTANCE_" + QByteArray::number(quint64(user));
}

xcb_window_t X11InstanceClaim::owner()
{
    xcb_connection_t* c = m_x->get();
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

InstanceClaim::Outcome X11InstanceClaim::claim()
{
    xcb_connection_t* c = m_x->get();
    if (m_window == XCB_WINDOW_NONE) {
        m_window = m_x->createHiddenWindow();
        // Marked before it can own the selection: whoever finds it the owner finds the mark.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, m_socketProperty, XCB_ATOM_STRING, 8, 0, nullptr);
    }
    // A selection's owner is whoever set it last: only with the server held can the look and
    // the take be one step, so that two starts never both believe they took it.
    xcb_grab_server(c);
    if (owner() == XCB_WINDOW_NONE)
        xcb_set_selection_owner(c, m_window, m_selection, XCB_CURRENT_TIME);
    const bool ours = owner() == m_window;
    xcb_ungrab_server(c);
    xcb_flush(c);
    return ours ? Outcome::claimed : Outcome::heldElsewhere;
}

void X11InstanceClaim::publish(const QByteArray& socketPath)
{
    xcb_connection_t* c = m_x->get();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, m_socketProperty, XCB_ATOM_STRING, 8,
                        uint32_t(socketPath.size()), socketPath.constData());
    XcbConnection::sync(c);
}

void X11InstanceClaim::end()
{
    if (m_ending || m_window == XCB_WINDOW_NONE)
        return;
    m_ending = true;
    // On the server before the socket goes: a start that finds the socket gone reads this.
    publish(endingMark);
}

bool X11InstanceClaim::watch(xcb_window_t window)
{
    xcb_connection_t* c = m_x->get();
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask)));
    return !error;
}

std::optional<QByteArray> X11InstanceClaim::markOf(xcb_window_t window)
{
    xcb_connection_t* c = m_x->get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, m_socketProperty, XCB_ATOM_STRING, 0, propertyLength), nullptr));
    if (!reply || reply->format != 8 || reply->type != XCB_ATOM_STRING)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), std::max(length, 0));
}

InstanceClaim::Holder X11InstanceClaim::waitForHolder(QDeadlineTimer deadline)
{
    for (;;) {
        const xcb_window_t holder = owner();
        if (holder == XCB_WINDOW_NONE)
            return {Holder::Kind::gone, {}};
        // Watched before the property is read, so a publication in between is not missed; a
        // window that went meanwhile sends the loop back to the owner, now another or none.
        if (watch(holder)) {
            if (betweenWatchAndRead)
                betweenWatchAndRead();
            const std::optional<QByteArray> mark = markOf(holder);
            // No mark on the owner: another program's, unless the owner went between the two
            // reads (a holder that is ending): then the claim is read again.
            if (!mark && owner() != holder)
                continue;
            if (!mark)
                return {Holder::Kind::foreign, {}};
            const bool ending = *mark == endingMark;
            if (!mark->isEmpty() && !ending)
                return {Holder::Kind::listening, *mark, madeByThisUser(holder)};
            // Starting or ending: its next change (a publication, its end) is waited for.
            if (!waitForEvent(deadline))
                return {ending ? Holder::Kind::ending : Holder::Kind::silent, {}};
        }
        if (deadline.hasExpired())
            return {Holder::Kind::silent, {}};
    }
}

bool X11InstanceClaim::madeByThisUser(xcb_window_t window)
{
    const std::optional<qint32> process = m_x->processOf(window);
    if (!process || *process <= 0)
        return false;
    struct stat status {};
    const QByteArray folder = "/proc/" + QByteArray::number(*process);
    return ::stat(folder.constData(), &status) == 0 && status.st_uid == ::getuid();
}

bool X11InstanceClaim::waitForEvent(QDeadlineTimer deadline)
{
    xcb_connection_t* c = m_x->get();
    for (;;) {
        if (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
            return true; // a property change or the window's end: look again
        if (xcb_connection_has_error(c) || deadline.hasExpired())
            return false;
        pollfd entry{xcb_get_file_descriptor(c), POLLIN, 0};
        const qint64 left = deadline.remainingTime();
        if (::poll(&entry, 1, left < 0 ? -1 : int(std::max<qint64>(left, 1))) < 0 && errno != EINTR)
            return false;
    }
}

void X11InstanceClaim::keep(std::function<void(Change)> onChange)
{
    m_onChange = std::move(onChange);
    xcb_connection_t* c = m_x->get();
    m_xfixesEvents = m_x->watchSelectionOwner(m_selection);
    // The round trips of a retake can leave events queued inside xcb without waking the socket:
    // the watch reads them before the loop sleeps. Answers to requests go out with each batch.
    m_watch = std::make_unique<XcbEventWatch>(
        c, [this](const xcb_generic_event_t& event) { handle(event); }, [c] { xcb_flush(c); });
    // Taken before anything listened for its loss: the same as a loss seen now.
    if (owner() != m_window)
        lose();
    m_watch->read();
}

void X11InstanceClaim::handle(const xcb_generic_event_t& event)
{
    const uint8_t type = event.response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
        // The claim holds nothing to read: refused at once, so no client waits on it.
        XcbConnection::answerSelectionRequest(m_x->get(), reinterpret_cast<const xcb_selection_request_event_t&>(event),
                                              XCB_ATOM_NONE);
    } else if (type == XCB_SELECTION_CLEAR) {
        if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection == m_selection && !m_lost)
            lose();
    } else if (m_xfixesEvents && type == *m_xfixesEvents + XCB_XFIXES_SELECTION_NOTIFY) {
        // Its owner changed, or its owner's window or client went: free again, perhaps.
        if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event).selection == m_selection && m_lost)
            takeBack();
    }
}

void X11InstanceClaim::lose()
{
    m_lost = true;
    if (m_onChange)
        m_onChange(Change::lost);
    takeBack();
}

void X11InstanceClaim::takeBack()
{
    // Only a free mark is taken: another program that holds it keeps it until it lets go. A
    // holder that ends leaves it to the next start.
    if (m_ending || claim() != Outcome::claimed)
        return;
    m_lost = false;
    if (m_onChange)
        m_onChange(Change::retaken);
}

} // namespace vorlith
