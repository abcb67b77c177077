/*
 * Runs an X clipboard peer on its own thread and connection: from a 1x1 input-only window it owns
 * CLIPBOARD or CLIPBOARD_MANAGER and answers selection requests from the configured offers,
 * sending large values as INCR pieces paced by the options. start spawns the thread and waits
 * until ownership is confirmed or the connection fails; stop wakes the loop through a pipe and
 * joins it. As a manager, each SAVE_TARGETS request goes to Saver, which fetches the listed
 * targets from the CLIPBOARD owner. Once a save finishes, the peer takes CLIPBOARD itself and
 * serves what was saved, and counters written by the thread record each step.
 */
#include "support/X11ClipboardPeer.h"

#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace vorlith::test {

namespace {

using Clock = std::chrono::steady_clock;

// xcb allocates each reply with malloc, so std::free is the deleter, and a Reply frees its reply
// on every return path.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A missing reply gives XCB_ATOM_NONE rather than failing, so callers see no atom.
xcb_atom_t intern(xcb_connection_t* c, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// One INCR transfer to one requestor.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    QByteArray data;
    // Bytes already written. The next piece starts here, and a zero-length piece, written once
    // offset reaches data's size, ends the transfer.
    int offset = 0;
    bool deleted = false;     // the requestor took the last piece: the next may go
    Clock::time_point due{};  // not before
    // Set after that empty closing piece; finished transfers are erased at the end of each loop
    // pass.
    bool finished = false;
};

// The length, counted in 32-bit units, covers any property, so the whole value of any type is
// read. With remove, the server deletes the property after a read that leaves nothing unread, and
// that deletion is what tells an INCR sender to go on.
Reply<xcb_get_property_reply_t> getProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, bool remove)
{
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        c, xcb_get_property(c, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1FFFFFFF), nullptr));
}

// Only format-32 values are taken as atoms. The value length counts bytes, so a 12-byte value
// gives three atoms; a null reply or another format gives an empty list.
std::vector<xcb_atom_t> atomsOf(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    return {values, values + xcb_get_property_value_length(reply) / 4};
}

// A clipboard manager's side of SAVE_TARGETS: reads the targets the requestor listed from the
// CLIPBOARD owner, in one MULTIPLE request or one request per target, following INCR, then
// answers the requestor.
class Saver {
public:
    // PEER_MULTIPLE is the property on the peer's own window that carries the ATOM_PAIR list of a
    // MULTIPLE request.
    Saver(xcb_connection_t* c, xcb_window_t window, bool throughMultiple, xcb_atom_t unlisted)
        : m_c(c), m_window(window), m_throughMultiple(throughMultiple), m_unlisted(unlisted),
          m_clipboard(intern(c, "CLIPBOARD")),
          m_multiple(intern(c, "MULTIPLE")), m_incr(intern(c, "INCR")), m_atomPair(intern(c, "ATOM_PAIR")),
          m_pairs(intern(c, "PEER_MULTIPLE"))
    {
    }

    bool active() const { return m_active; }
    std::vector<std::pair<xcb_atom_t, QByteArray>> saved;
    // The request counters add up over every save; begin clears only saved.
    int multipleRequests = 0;
    int singleRequests = 0;
    int refusedPairs = 0;

    // True when the save is complete and answered already (nothing listed).
    bool begin(const xcb_selection_request_event_t& request)
    {
        // The request is kept whole so that progress can answer it once every target is in.
        m_request = request;
        m_active = true;
        saved.clear();
        const auto listed = getProperty(m_c, request.requestor, request.property, false);
        std::vector<xcb_atom_t> targets = atomsOf(listed.get());
        // An empty or non-atom list finishes at once: progress finds nothing incoming and nothing
        // pending, answers the request, and returns true.
        if (targets.empty())
            return progress();
        if (!m_throughMultiple) {
            // One target at a time: askNext sends the first, and progress sends each next one
            // after the previous value arrives.
            m_pending.assign(targets.begin(), targets.end());
            askNext();
            return false;
        }
        // The extra target is appended, so the MULTIPLE request also carries a target outside the
        // requestor's list.
        if (m_unlisted != XCB_ATOM_NONE)
            targets.push_back(m_unlisted);
        std::vector<xcb_atom_t> pairs;
        // Pair i asks for target i into PEER_DATA_i. Targets A and B give the list A, PEER_DATA_0,
        // B, PEER_DATA_1, and each property is tracked in m_incoming until its value is in.
        for (size_t i = 0; i < targets.size(); ++i) {
            const xcb_atom_t property = dataProperty(int(i));
            pairs.insert(pairs.end(), {targets[i], property});
            m_incoming[property] = Incoming{targets[i]};
        }
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, m_pairs, m_atomPair, 32, uint32_t(pairs.size()),
                            pairs.data());
        xcb_convert_selection(m_c, m_window, m_clipboard, m_multiple, m_pairs, XCB_CURRENT_TIME);
        ++multipleRequests;
        return false;
    }

    // True when the save is complete and answered.
    bool selectionNotified(const xcb_selection_notify_event_t& e)
    {
        // Notifications for another window or selection, or those arriving while no save runs, are
        // ignored.
        if (!m_active || e.requestor != m_window || e.selection != m_clipboard)
            return false;
        if (e.target == m_multiple) {
            std::vector<xcb_atom_t> pairs;
            if (e.property != XCB_ATOM_NONE)
                pairs = atomsOf(getProperty(m_c, m_window, m_pairs, true).get());
            for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
                if (pairs[i + 1] != XCB_ATOM_NONE)
                    read(pairs[i + 1]);
                else
                    ++refusedPairs;
            }
            // Entries keyed by a property no longer named in the answered pairs are dropped: the
            // refused ones, or all of them when no list came back. This keeps progress from
            // waiting for them.
            std::erase_if(m_incoming, [&](const auto& in) {
                return std::find(pairs.begin(), pairs.end(), in.first) == pairs.end();
            });
        } else if (e.property == XCB_ATOM_NONE) {
            m_incoming.clear(); // refused: saved without it
        } else {
            read(e.property);
        }
        return progress();
    }

    bool propertyNotified(const xcb_property_notify_event_t& e)
    {
        const auto in = m_incoming.find(e.atom);
        // Only new values of a property already marked INCR count here. The arrival of the INCR
        // header itself, and any deletions, fall through.
        if (!m_active || e.window != m_window || e.state != XCB_PROPERTY_NEW_VALUE || in == m_incoming.end()
            || !in->second.incr)
            return false;
        // Each piece is read and deleted, which asks the owner for the next one; a zero-length
        // piece is the end.
        const auto piece = getProperty(m_c, m_window, e.atom, true);
        const int length = piece ? xcb_get_property_value_length(piece.get()) : 0;
        in->second.data.append(piece ? static_cast<const char*>(xcb_get_property_value(piece.get())) : "", length);
        in->second.done = length == 0;
        return progress();
    }

private:
    struct Incoming {
        xcb_atom_t target;
        QByteArray data;
        bool incr = false;
        bool done = false;
    };

    // Interned per index, so request i uses the same property name in every save.
    xcb_atom_t dataProperty(int index) { return intern(m_c, "PEER_DATA_" + QByteArray::number(index)); }

    void askNext()
    {
        // Single requests run one at a time, so PEER_DATA_0 is reused for each of them.
        const xcb_atom_t property = dataProperty(0);
        m_incoming[property] = Incoming{m_pending.front()};
        xcb_convert_selection(m_c, m_window, m_clipboard, m_pending.front(), property, XCB_CURRENT_TIME);
        m_pending.erase(m_pending.begin());
        ++singleRequests;
    }

    void read(xcb_atom_t property)
    {
        const auto in = m_incoming.find(property);
        if (in == m_incoming.end())
            return;
        const auto value = getProperty(m_c, m_window, property, true); // deleting starts an INCR
        // An INCR value only marks the entry as arriving in pieces; it stays not done until
        // propertyNotified sees the empty piece.
        if (value && value->type == m_incr) {
            in->second.incr = true;
            return;
        }
        // A missing reply still completes the entry, with empty data.
        if (value)
            in->second.data = QByteArray(static_cast<const char*>(xcb_get_property_value(value.get())),
                                         xcb_get_property_value_length(value.get()));
        in->second.done = true;
    }

    bool progress()
    {
        for (const auto& [property, in] : m_incoming) {
            // Any entry still waiting ends the check; the next notification calls progress again.
            if (!in.done)
                return false;
        }
        // Values are appended in the order of their property atoms, which need not match the
        // requestor's order.
        for (const auto& [property, in] : m_incoming)
            saved.emplace_back(in.target, in.data);
        m_incoming.clear();
        if (!m_pending.empty()) {
            askNext();
            return false;
        }
        // Answering with the request's own property reports success, and only then is the saver
        // free for another SAVE_TARGETS.
        XcbConnection::answerSelectionRequest(m_c, m_request, m_request.property);
        m_active = false;
        return true;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window;
    bool m_throughMultiple;
    xcb_atom_t m_unlisted;
    xcb_atom_t m_clipboard, m_multiple, m_incr, m_atomPair, m_pairs;
    bool m_active = false;
    xcb_selection_request_event_t m_request{};
    std::vector<xcb_atom_t> m_pending;
    std::map<xcb_atom_t, Incoming> m_incoming; // by the property it arrives in
};

} // namespace

X11ClipboardPeer::X11ClipboardPeer(Options options) : m_options(std::move(options)) {}

X11ClipboardPeer::~X11ClipboardPeer()
{
    // Stops and joins the thread before the members it uses are destroyed.
    stop();
}

bool X11ClipboardPeer::start(const QString& display)
{
    // Stored before the thread starts, because run connects with it.
    m_display = display.toLocal8Bit();
    // The loop polls the pipe's read end alongside the connection; a byte written there by stop
    // ends the loop.
    if (::pipe(m_wake) != 0)
        return false;
    m_thread = std::thread([this] { run(); });
    // Waits until the thread either confirms ownership or fails to connect. A thread that
    // connected but did not get ownership sets neither flag, so start returns false only after
    // runUntil gives up.
    return runUntil([this] { return m_owning.load() || m_failed.load(); }) && m_owning;
}

void X11ClipboardPeer::stop()
{
    // With no thread there is nothing to wake, join or close.
    if (!m_thread.joinable())
        return;
    const char byte = 0;
    // The write only has to make the read end readable, so its count is not checked.
    [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void X11ClipboardPeer::run()
{
    xcb_connection_t* c = xcb_connect(m_display.constData(), nullptr);
    // m_failed lets start stop waiting at once.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_failed = true;
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targetsAtom = intern(c, "TARGETS");
    const xcb_atom_t incr = intern(c, "INCR");
    // A stalled target is listed in TARGETS, but requests for it are never answered.
    const xcb_atom_t stalled = m_options.stalledTarget.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : intern(c, m_options.stalledTarget);
    std::map<xcb_atom_t, QByteArray> offers;
    // TARGETS comes first and lists itself, then each offered target, then the stalled one.
    std::vector<xcb_atom_t> targets{targetsAtom};
    for (const auto& [name, data] : m_options.offers) {
        const xcb_atom_t atom = intern(c, name);
        offers[atom] = data;
        targets.push_back(atom);
    }
    if (stalled != XCB_ATOM_NONE)
        targets.push_back(stalled);

    const xcb_window_t window = xcb_generate_id(c);
    // The window hears its own property changes, which is how Saver receives INCR pieces the owner
    // writes there.
    const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &propertyChanges);
    const xcb_atom_t manager = intern(c, "CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = intern(c, "SAVE_TARGETS");
    Saver saver(c, window, m_options.savesThroughMultiple,
                m_options.unlistedTarget.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : intern(c, m_options.unlistedTarget));
    uint8_t xfixesBase = 0;
    if (m_options.refillsEmptyClipboard) {
        // The version request goes out before input is selected, as the XFixes protocol requires
        // of each client. The extension's first event code identifies selection notifications in
        // the loop below.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
        xfixesBase = ext->first_event;
        xcb_xfixes_select_selection_input(c, window, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // As a manager, the peer holds CLIPBOARD_MANAGER and takes CLIPBOARD only after a save.
    const xcb_atom_t owned = m_options.clipboardManager ? manager : clipboard;
    xcb_set_selection_owner(c, window, owned, XCB_CURRENT_TIME);
    // Setting an owner sends no reply, so the owner is read back to confirm it.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, owned), nullptr));
    m_owning = owner && owner->owner == window;

    std::vector<Transfer> transfers;
    const auto notify = [&](const xcb_selection_request_event_t& request, xcb_atom_t property) {
        XcbConnection::answerSelectionRequest(c, request, property);
    };
    // A finished save: the manager serves what it saved from now on.
    const auto takeOverSaved = [&] {
        // The offers are replaced, not merged: only what the save fetched is served, with TARGETS
        // still listed first.
        offers.clear();
        targets.assign({targetsAtom});
        for (const auto& [target, data] : saver.saved) {
            offers[target] = data;
            targets.push_back(target);
        }
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
        ++m_saves;
        // The counters are copied as running totals, since Saver never resets them.
        m_multipleRequests = saver.multipleRequests;
        m_singleRequests = saver.singleRequests;
        m_refusedPairs = saver.refusedPairs;
    };

    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks an event sent by another client; masking it treats sent and real
            // events alike.
            const uint8_t type = event->response_type & 0x7F;
            // xfixesBase stays 0 unless refilling was asked for, which keeps this branch off
            // otherwise.
            if (xfixesBase && type == xfixesBase + XCB_XFIXES_SELECTION_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
                // A destroyed owner window or a closed owner client leaves CLIPBOARD ownerless,
                // and so does a set-owner event naming no window.
                const bool ownerless =
                    e->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER || e->owner == XCB_WINDOW_NONE;
                if (ownerless) { // nobody owns it: take it back at once
                    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
                    ++m_refills;
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                if (saver.selectionNotified(*reinterpret_cast<xcb_selection_notify_event_t*>(event)))
                    takeOverSaved();
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto& r = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                // A requestor that named no property gets the value in a property named after the
                // target.
                const xcb_atom_t property = r.property ? r.property : r.target;
                if (r.selection == manager) {
                    // A save that arrives while another runs, or any other target on the manager
                    // selection, is refused. Without answersSave, no request on that selection is
                    // answered at all.
                    if (r.target == saveTargets && m_options.answersSave && !saver.active()) {
                        if (saver.begin(r))
                            takeOverSaved();
                    } else if (m_options.answersSave)
                        notify(r, XCB_ATOM_NONE);
                } else if (r.target == stalled) {
                    // never answered
                } else if (r.target == targetsAtom) {
                    // The atoms go out as 32-bit values of type ATOM, in the order built above.
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                                        uint32_t(targets.size()), targets.data());
                    notify(r, property);
                } else if (const auto found = offers.find(r.target); found != offers.end()) {
                    const QByteArray& data = found->second;
                    // Values longer than pieceBytes go by INCR: the property gets type INCR and
                    // the total size. The requestor's deletion of it, seen through the
                    // property-change mask selected on its window, releases the first piece.
                    if (m_options.pieceBytes > 0 && data.size() > m_options.pieceBytes) {
                        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                        xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &mask);
                        const uint32_t size = uint32_t(data.size());
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, incr, 32, 1, &size);
                        transfers.push_back(Transfer{r.requestor, property, r.target, data});
                    } else {
                        // A short value goes whole, typed as the requested target, 8 bits per
                        // unit.
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8,
                                            uint32_t(data.size()), data.constData());
                    }
                    notify(r, property);
                } else {
                    notify(r, XCB_ATOM_NONE);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (saver.propertyNotified(*e))
                    takeOverSaved();
                for (Transfer& t : transfers) {
                    // Each deletion of the transfer's property by its requestor releases the next
                    // piece.
                    if (t.requestor == e->window && t.property == e->atom && e->state == XCB_PROPERTY_DELETE) {
                        t.deleted = true;
                        // The first piece goes at once, as a real owner does; the pause is between pieces.
                        t.due = Clock::now() + (t.offset == 0 ? std::chrono::milliseconds(0) : m_options.pieceDelay);
                    }
                }
            }
            std::free(event);
        }
        // Pieces whose pause is over go out.
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (Transfer& t : transfers) {
            if (t.finished || !t.deleted)
                continue;
            if (t.due > now) {
                // Rounding up keeps poll from waking just before the due time and then finding the
                // piece still not due.
                const int wait = int(std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count());
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
                continue;
            }
            // For example, 10 bytes with pieceBytes 4 go as 4, 4 and 2, then an empty piece that
            // finishes the transfer, each after its own deletion.
            const int length = std::min<int>(m_options.pieceBytes, int(t.data.size()) - t.offset);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8, uint32_t(length),
                                t.data.constData() + t.offset);
            t.offset += length;
            t.deleted = false;
            t.finished = length == 0;
            ++m_pieces;
        }
        // A transfer whose requestor never deletes the property stays in the list until the loop
        // ends.
        std::erase_if(transfers, [](const Transfer& t) { return t.finished; });
        // Every reply and piece of this pass is sent before the thread sleeps in poll.
        xcb_flush(c);

        // A broken connection ends the loop, and so does a byte from stop on the wake pipe.
        if (xcb_connection_has_error(c))
            break;
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if (fds[1].revents)
            break;
    }
    xcb_disconnect(c);
}

} // namespace vorlith::test
