/*
 * Reads a selection without ever blocking on its owner. convert makes a hidden window for each
 * request, sends ConvertSelection into one shared property, files the request under that window,
 * and awaits its OneShot. handle is fed events from outside and routes them: SelectionNotify goes
 * to readAnswer, and PropertyNotify goes to readPiece. Both paths end in finish, which resumes the
 * waiting coroutine once. A single-shot timer, restarted on every piece, reports a stall. When
 * convert's frame unwinds, RequestCleanup calls forget, which destroys an answered window or parks
 * an unanswered one until the reader dies.
 */
#include "platform/x11/X11SelectionReader.h"

#include "core/Async.h"
#include "core/CancellationError.h"
#include "core/OneShot.h"
#include "platform/x11/XcbConnection.h"

#include <QTimer>

#include <limits>

namespace vorlith {

// Shared by the reader's map, the coroutine's cleanup and (weakly) the timer's lambda, so it
// outlives whichever of them ends first.
struct X11SelectionReader::Request {
    enum class State { waitingForAnswer, receivingPieces, done };

    // Also the key under which m_requests holds the request, so events are matched to it by their
    // window.
    xcb_window_t window = XCB_WINDOW_NONE;
    State state = State::waitingForAnswer;
    // Resumed by finish with an answer, or failed by the stop hook or the reader's destructor;
    // whichever comes first ends the wait.
    OneShot<Answer> done;
    std::unique_ptr<QTimer> timer;
    Answer pieces; // INCR: the type and the bytes so far
    // Decides in forget whether the window is destroyed or parked; finish leaves it false only for
    // a stall.
    bool answered = false; // the owner is done with the window
    X11SelectionReader* reader = nullptr; // cleared when the reader goes first
};

// Whatever ends the wait for an answer, the request is forgotten.
struct X11SelectionReader::RequestCleanup {
    std::shared_ptr<Request> request;
    // Runs however convert's frame ends: answer, stop or destruction. The timer goes first so no
    // timeout can fire into a request being dropped.
    ~RequestCleanup()
    {
        request->timer.reset();
        if (request->reader)
            request->reader->forget(*request);
    }
};

namespace {

// The whole value of a property, deleting it; nothing when the server refused.
struct PropertyValue {
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 8;
    QByteArray bytes;
};

// Reads the value in chunks, because one reply may not hold it all. Deleting the property
// afterwards is what asks an INCR owner for its next piece.
std::optional<PropertyValue> takeProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    PropertyValue value;
    // The server counts offsets in 4-byte units: after a 1000-byte chunk with bytes_after
    // non-zero, the offset grows by 250.
    uint32_t offset = 0; // in 32-bit units
    for (;;) {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset,
                             std::numeric_limits<uint32_t>::max() / 4),
            nullptr));
        if (!reply)
            return std::nullopt;
        value.type = reply->type;
        // A format of 0 comes with an absent property; it is treated as 8-bit.
        value.format = reply->format ? reply->format : 8;
        const int length = xcb_get_property_value_length(reply.get());
        value.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        // Stopping on a zero-length chunk keeps a reply that claims more bytes but delivers none
        // from looping forever.
        if (reply->bytes_after == 0 || length == 0)
            break;
        offset += uint32_t(length / 4);
    }
    xcb_delete_property(connection, window, property);
    xcb_flush(connection);
    // An empty but present value gets a non-null empty array, so it differs from a default
    // QByteArray.
    if (value.bytes.isNull())
        value.bytes = QByteArray("");
    return value;
}

} // namespace

X11SelectionReader::X11SelectionReader(XcbConnection& xcb, xcb_atom_t selection, std::chrono::milliseconds noProgressTimeout)
    : m_xcb(xcb),
      m_selection(selection),
      m_property(xcb.atom("VORLITH_SELECTION")),
      m_incr(xcb.atom("INCR")),
      m_timeout(noProgressTimeout)
{
}

// Iterates over a copy because failing a OneShot can run the coroutine's code. reader is cleared
// first so that code's cleanup does not call forget on this dying reader.
X11SelectionReader::~X11SelectionReader()
{
    const auto requests = m_requests;
    for (const std::shared_ptr<Request>& request : requests) {
        request->reader = nullptr;
        request->done.fail(CancellationError());
        xcb_destroy_window(m_xcb.get(), request->window);
    }
    for (const xcb_window_t window : m_parked)
        xcb_destroy_window(m_xcb.get(), window);
    xcb_flush(m_xcb.get());
}

// A stop already requested throws before any window or request exists.
QCoro::Task<X11SelectionReader::Answer> X11SelectionReader::convert(xcb_atom_t target, std::stop_token stop)
{
    throwIfStopped(stop);
    xcb_connection_t* connection = m_xcb.get();
    auto request = std::make_shared<Request>();
    request->reader = this;
    request->window = m_xcb.createHiddenWindow(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_convert_selection(connection, request->window, m_selection, target, m_property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    // Inserting after the flush is enough: handle runs on this same thread, so no event can be
    // looked up before the insert.
    m_requests.insert(request->window, request);

    request->timer = std::make_unique<QTimer>();
    request->timer->setSingleShot(true);
    request->timer->setInterval(m_timeout);
    // The weak pointer keeps the timer from holding the request alive. The reader check skips a
    // request whose reader is gone.
    QObject::connect(request->timer.get(), &QTimer::timeout, [weak = std::weak_ptr<Request>(request)] {
        if (const std::shared_ptr<Request> r = weak.lock(); r && r->reader)
            r->reader->finish(*r, Answer{PasteboardRead::Outcome::stalled, XCB_ATOM_NONE, 8, {}});
    });
    request->timer->start();

    // Captures a copy of the shared OneShot, so a stop fails the same wait that convert awaits.
    StopHook onStop(stop, [done = request->done]() mutable { done.fail(CancellationError()); });
    RequestCleanup cleanup{request};

    OneShot<Answer> waiting = request->done;
    Answer answer = co_await waiting;
    co_return answer;
}

// Returns early when the request was already removed, so a second call does nothing.
void X11SelectionReader::forget(const Request& request)
{
    if (!m_requests.remove(request.window))
        return;
    if (request.answered) {
        xcb_destroy_window(m_xcb.get(), request.window);
        xcb_flush(m_xcb.get());
    } else {
        // The owner may still answer, late (a stopped process that continues): its answer must
        // find the window, or the owner gets an error, which ends many programs. The window
        // stays, unheard, for as long as we run.
        m_parked.push_back(request.window);
    }
}

// Only the first outcome counts: a timeout after the answer, or a late answer after a stall, is
// ignored. A refusal (default Answer) counts as answered, and only a stall leaves the window
// parked.
void X11SelectionReader::finish(Request& request, Answer answer)
{
    if (request.state == Request::State::done)
        return;
    request.answered = answer.outcome != PasteboardRead::Outcome::stalled;
    request.state = Request::State::done;
    if (request.timer)
        request.timer->stop();
    request.done.resume(std::move(answer));
}

// Events for our windows return true even when ignored, such as a SelectionNotify that arrives
// after the request is done.
bool X11SelectionReader::handle(const xcb_generic_event_t* event)
{
    const uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        const std::shared_ptr<Request> request = m_requests.value(notify->requestor);
        if (!request || request->state != Request::State::waitingForAnswer)
            return bool(request);
        if (notify->property == XCB_ATOM_NONE)
            finish(*request, Answer{}); // refused
        else
            readAnswer(*request);
        return true;
    }
    // Pieces are read only once the INCR announcement has been taken, and only for new values of
    // our property.
    if (kind == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const std::shared_ptr<Request> request = m_requests.value(notify->window);
        if (!request)
            return false;
        // Our own deletions, and the answer's property before its SelectionNotify, are not pieces.
        if (request->state == Request::State::receivingPieces && notify->atom == m_property &&
            notify->state == XCB_PROPERTY_NEW_VALUE)
            readPiece(*request);
        return true;
    }
    return false;
}

void X11SelectionReader::readAnswer(Request& request)
{
    const std::optional<PropertyValue> value = takeProperty(m_xcb.get(), request.window, m_property);
    if (!value) {
        finish(request, Answer{});
        return;
    }
    // The read above deleted the size announcement, which asks for the first piece.
    if (value->type == m_incr) {
        // The owner sends pieces, each after we delete the one before (the read above
        // deleted the size announcement, which asks for the first piece).
        request.state = Request::State::receivingPieces;
        // Restarting the timer makes the wait for the first piece get a full timeout.
        request.timer->start();
        return;
    }
    finish(request, Answer{PasteboardRead::Outcome::read, value->type, value->format, value->bytes});
}

void X11SelectionReader::readPiece(Request& request)
{
    const std::optional<PropertyValue> value = takeProperty(m_xcb.get(), request.window, m_property);
    if (!value) {
        finish(request, Answer{});
        return;
    }
    // Each piece overwrites type and format, so the answer carries those of the last non-empty
    // piece.
    if (value->bytes.isEmpty()) { // the empty piece ends the transfer
        Answer answer = std::move(request.pieces);
        answer.outcome = PasteboardRead::Outcome::read;
        // A transfer that ends without any data still reports present, empty data.
        if (answer.data.isNull())
            answer.data = QByteArray("");
        finish(request, std::move(answer));
        return;
    }
    request.pieces.type = value->type;
    request.pieces.format = value->format;
    request.pieces.data.append(value->bytes);
    request.timer->start(); // progress
}

} // namespace vorlith
