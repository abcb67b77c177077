/*
 * Wraps a private xcb connection. open() connects to $DISPLAY and steps through the setup's screen
 * list to the display's screen, and each instance owns that connection until it is destroyed.
 * Atoms are interned in batches and cached by name, so atom() costs a round trip only on a miss.
 * Static helpers work on any connection, such as Qt's own from qtConnection(): they walk window
 * trees up to the root's child, send EWMH state requests and answer selection requests. XRes is
 * asked for its version once per connection, before processOf asks which process made a window.
 */
#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>

#include <xcb/xfixes.h>

#include <cstring>
#include <utility>

namespace vorlith {

std::unique_ptr<XcbConnection> XcbConnection::open()
{
    int screenNumber = 0;
    // A null display name means $DISPLAY, and screenNumber receives the screen that display names.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // A connection that failed still has to be freed with xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the named screen: screen 1 (":0.1") is the second root. If the list runs out first,
    // the check below catches it.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem || !it.data) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The screen points into the setup data, which the connection owns, so it stays valid as long
    // as m_connection does.
    return std::unique_ptr<XcbConnection>(new XcbConnection(connection, screenNumber, it.data));
}

XcbConnection::XcbConnection(xcb_connection_t* connection, int screenNumber, xcb_screen_t* screen)
    : m_connection(connection), m_screenNumber(screenNumber), m_screen(screen)
{
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(m_connection);
}

void XcbConnection::preloadAtoms(const std::vector<const char*>& names)
{
    // Every request goes out before any reply is read, so n names cost one round trip, not n.
    std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> pending;
    for (const char* name : names) {
        // Only names missing from the cache are asked for. A name listed twice is asked twice, and
        // the later answer is kept.
        if (!m_atoms.contains(QByteArray(name)))
            pending.emplace_back(name, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name));
    }
    for (const auto& [name, cookie] : pending) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        // A failed intern is cached as XCB_ATOM_NONE, so later atom() calls return none without
        // asking the server again.
        m_atoms.insert(QByteArray(name), reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
}

xcb_atom_t XcbConnection::atom(const char* name)
{
    const auto found = m_atoms.constFind(QByteArray(name));
    if (found != m_atoms.constEnd())
        return *found;
    // On a miss, the name is interned alone and cached through the same path as a batch.
    preloadAtoms({name});
    return m_atoms.value(QByteArray(name), XCB_ATOM_NONE);
}

QString XcbConnection::atomName(xcb_atom_t atom)
{
    // Not cached: each call is one round trip.
    XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    // The reply gives the name's length and does not end it with a null, so the length is passed
    // on explicitly.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

bool XcbConnection::hasExtension(xcb_extension_t* extension) const
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(m_connection, extension);
    return data && data->present;
}

std::optional<qint32> XcbConnection::processOf(xcb_window_t window)
{
    // Decided on the first call only. Because of the &&, the version request is sent only when the
    // server has XRes at all.
    if (!m_answersClientIds)
        m_answersClientIds = hasExtension(&xcb_res_id) && answersClientIds(m_connection, xcb_res_query_version(m_connection, 1, 2));
    if (!*m_answersClientIds)
        return std::nullopt;
    // Asks, for the client that made `window`, only the local process id.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return processFromClientIds(m_connection, xcb_res_query_client_ids(m_connection, 1, &spec));
}

bool XcbConnection::answersClientIds(xcb_connection_t* connection, xcb_res_query_version_cookie_t cookie)
{
    XcbReply<xcb_res_query_version_reply_t> reply(xcb_res_query_version_reply(connection, cookie, nullptr));
    // Needs version 1.2 or later. For example, 1.1 gives false, while 1.2 and 2.0 give true.
    return reply && (reply->server_major > 1 || (reply->server_major == 1 && reply->server_minor >= 2));
}

std::optional<qint32> XcbConnection::processFromClientIds(xcb_connection_t* connection,
                                                          xcb_res_query_client_ids_cookie_t cookie)
{
    XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(connection, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    // The first value that carries the process mask and has a length of at least 4 is read as one
    // 32-bit process id. Other values are skipped.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
            return qint32(*xcb_res_client_id_value_value(it.data));
    }
    return std::nullopt;
}

xcb_window_t XcbConnection::createHiddenWindow(uint32_t eventMask)
{
    // The id is made on the client side. Nothing is flushed here, so the request leaves with the
    // caller's next flush or round trip.
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The value list is passed only when an event mask is given. With a mask of 0, both the mask
    // and the list are empty.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, eventMask ? uint32_t(XCB_CW_EVENT_MASK) : 0u, eventMask ? &eventMask : nullptr);
    return window;
}

std::optional<uint8_t> XcbConnection::watchSelectionOwner(xcb_atom_t selection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return std::nullopt;
    // XFixes must have its version negotiated before its other requests are honoured, so this
    // round trip comes first.
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 1, 0), nullptr));
    if (!version)
        return std::nullopt;
    xcb_xfixes_select_selection_input(m_connection, createHiddenWindow(), selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Flushed so that the selection of events takes effect without waiting for another request.
    xcb_flush(m_connection);
    // The caller adds XFixes' event offsets to this base to recognise the owner notices.
    return extension->first_event;
}

bool XcbConnection::hasCompositingManager()
{
    // For example, screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    const xcb_atom_t selection = atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_window_t XcbConnection::topLevelOf(xcb_window_t window)
{
    return topLevelOf(m_connection, window);
}

std::vector<xcb_window_t> XcbConnection::topLevelsOf(const std::vector<xcb_window_t>& windows)
{
    return topLevelsOf(m_connection, windows);
}

std::vector<xcb_window_t> XcbConnection::topLevelsOf(xcb_connection_t* connection, const std::vector<xcb_window_t>& windows)
{
    std::vector<xcb_window_t> reached = windows; // each walk's window so far
    std::vector<xcb_window_t> tops(windows.size(), XCB_WINDOW_NONE);
    std::vector<size_t> walking;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i] != XCB_WINDOW_NONE)
            walking.push_back(i);
    // Deeper than any window manager nests its frames.
    for (int depth = 0; depth < 64 && !walking.empty(); ++depth) {
        // One query is sent for each walk still going before any reply is read, so each level of
        // nesting costs one round trip for all the windows.
        std::vector<xcb_query_tree_cookie_t> asked;
        for (size_t i : walking)
            asked.push_back(xcb_query_tree(connection, reached[i]));
        std::vector<size_t> next;
        for (size_t k = 0; k < walking.size(); ++k) {
            const size_t i = walking[k];
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, asked[k], nullptr));
            // Gone, or the root itself.
            if (!tree || tree->parent == XCB_WINDOW_NONE)
                continue;
            // The parent is the root, so the window reached is the top-level. Example: W inside
            // frame F on root R goes from W to F at depth 0, then records F at depth 1.
            if (tree->parent == tree->root) {
                tops[i] = reached[i];
                continue;
            }
            reached[i] = tree->parent;
            next.push_back(i);
        }
        // Finished walks drop out. A walk still going after 64 levels, a window of none, or a
        // window that is gone or is the root keeps XCB_WINDOW_NONE.
        walking = std::move(next);
    }
    return tops;
}

void XcbConnection::askWindowState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t stateAtom,
                                   xcb_atom_t state, bool add)
{
    // The request always goes to the first screen's root, whichever screen the window is on.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    xcb_client_message_event_t request = {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = stateAtom;
    request.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    request.data.data32[1] = state;
    // Source indication 1 marks a normal application. data32[2], a second property, stays 0 from
    // the zero initialiser.
    request.data.data32[3] = 1; // from an application
    // The window manager selects substructure redirect on the root, so the message reaches it
    // rather than the client window.
    xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
}

xcb_window_t XcbConnection::topLevelOf(xcb_connection_t* connection, xcb_window_t window)
{
    // Deeper than any window manager nests its frames.
    for (int depth = 0; depth < 64 && window != XCB_WINDOW_NONE; ++depth) {
        // This is one round trip per level of nesting, unlike the batched topLevelsOf.
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        // Gone, or the root itself.
        if (!tree || tree->parent == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

xcb_connection_t* XcbConnection::qtConnection()
{
    // qGuiApp is null before a QGuiApplication exists, and the interface is null on other
    // platforms.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t XcbConnection::internAtom(xcb_connection_t* connection, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XcbConnection::sync(xcb_connection_t* connection)
{
    // GetInputFocus is a cheap request that has a reply. Its answer arriving proves that every
    // earlier request was processed, and the reply itself is discarded.
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void XcbConnection::answerSelectionRequest(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                                           xcb_atom_t property)
{
    // Zeroed first, so fields that are not set are sent as 0.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    // With an empty event mask and no propagation, the event goes to the client that created the
    // requestor window. It is not flushed here.
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

} // namespace vorlith
