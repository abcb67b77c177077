/*
 * Lets tests observe and drive the program's windows from outside it. Some helpers run xwininfo,
 * xdotool and xprop on the test's X server and parse their text. Others open their own xcb
 * connection and read window properties, the focus or a trial keyboard grab. The "caught up"
 * functions are barriers: each waits until the program, Qt's own connection or the window manager
 * has handled everything sent before, so a test's next check sees settled state. The helpers keep
 * no state between calls, except the marker window and atom that qtCaughtUp keeps for the life of
 * the process.
 */
#include "support/ProgramWindows.h"

#include "app/base/AlertDialog.h"
#include "app/base/InterfaceColors.h"
#include "settings/OtherKeyGrabber.h"
#include "editor/Xdotool.h"
#include "platform/x11/XcbConnection.h"
#include "app/shell/instance/PinRequestClient.h"
#include "support/ForeignTypingWindow.h"
#include "support/ScreenColours.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"
#include "support/XcbPeer.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QScopeGuard>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorlith::test {

namespace {

QString infoOf(const QString& id)
{
    QByteArray info;
    // The output is taken whatever xwininfo's result; an empty answer parses as width and height
    // 0.
    X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
    return QString::fromUtf8(info);
}

// What xwininfo says of each visible window of the program.
QStringList programWindowInfos()
{
    QStringList infos;
    for (const QString& id : visibleWindowsFound(QStringLiteral("--classname"), QStringLiteral("vorlith")))
        infos << infoOf(id);
    return infos;
}

int widthOf(const QString& info)
{
    // Takes the number after the first "Width: " up to the line's end; with no such line, toInt
    // gives 0.
    return info.section(QStringLiteral("Width: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
}

int heightOf(const QString& info)
{
    return info.section(QStringLiteral("Height: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
}

bool isOverrideRedirect(const QString& info)
{
    return info.contains(QStringLiteral("Override Redirect State: yes"));
}

} // namespace

// The visible windows xdotool finds by `field` ("--classname", "--name") matching `pattern`. A
// window that goes while xdotool looks (a menu closing as the capture it chose shows) ends the
// search with an X error and no answer, which read as "no window": that search is made again.
QStringList visibleWindowsFound(const QString& field, const QString& pattern)
{
    // At most 10 searches. Only a search that reported an X error is made again, and if every one
    // does, the answer is empty.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray out;
        QByteArray errors;
        if (X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), field, pattern},
                                          &out, {}, &errors)
            < 0)
            return {}; // it did not start or did not end
        if (!errors.contains("X Error"))
            return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return {};
}

int programOverlaysShown(int monitorWidth)
{
    const QStringList infos = programWindowInfos();
    // An overlay is told apart by spanning the whole monitor's width and bypassing the window
    // manager (override-redirect).
    return int(std::count_if(infos.begin(), infos.end(), [monitorWidth](const QString& info) {
        return widthOf(info) == monitorWidth && isOverrideRedirect(info);
    }));
}

bool selectionHandleShownAt(QPoint point)
{
    const QColor handle = InterfaceColors::captureHandle();
    // Grabs the whole screen and compares the colour that nearestTo finds near `point` with the
    // handle's colour. It counts as shown when the distance is 12 or less.
    return colourDistance(nearestTo(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), point, handle, 2), handle) <= 12;
}

bool programMenuShown()
{
    const QStringList infos = programWindowInfos();
    return std::any_of(infos.begin(), infos.end(), [](const QString& info) {
        // A toast is as wide, but one line high.
        const int width = widthOf(info);
        // A menu is told from other windows by its size: between 100 and 400 pixels wide and
        // taller than 120. It must also be mapped and viewable, and placed without the window
        // manager.
        return width > 100 && width < 400 && heightOf(info) > 120 && info.contains(QStringLiteral("IsViewable"))
               && isOverrideRedirect(info);
    });
}

QStringList programAlertWindows()
{
    QStringList alerts;
    for (const QString& id : visibleWindowsFound(QStringLiteral("--name"), QStringLiteral("^Vorlith$"))) {
        QByteArray properties;
        X11Environment::server()->run(
            QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_WINDOW_ROLE"), QStringLiteral("_NET_WM_WINDOW_TYPE")},
            &properties);
        // xprop prints the role in quotes, so "\"pin. matches a role that begins with "pin.". Such
        // windows are dialogs as well, but they are not counted as alerts.
        if (properties.contains("_NET_WM_WINDOW_TYPE_DIALOG") && !properties.contains("\"pin."))
            alerts << id;
    }
    return alerts;
}

bool programToastSays(const QString& message)
{
    const std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return false;
    xcb_connection_t* c = connection->get();
    const xcb_atom_t type = connection->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t utility = connection->atom("_NET_WM_WINDOW_TYPE_UTILITY");
    const xcb_atom_t name = connection->atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = connection->atom("UTF8_STRING");
    for (const QString& id : visibleWindowsFound(QStringLiteral("--classname"), QStringLiteral("vorlith"))) {
        const xcb_window_t window = id.toUInt();
        XcbReply<xcb_get_property_reply_t> types(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr));
        if (!types || types->format != 32)
            continue;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
        const int count = xcb_get_property_value_length(types.get()) / 4;
        if (std::find(atoms, atoms + count, utility) == atoms + count)
            continue;
        XcbReply<xcb_get_property_reply_t> title(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, utf8, 0, 4096), nullptr));
        // The title must equal `message` exactly, read as UTF-8 from _NET_WM_NAME; the first match
        // ends the search.
        if (title && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title.get())),
                                       xcb_get_property_value_length(title.get())) == message)
            return true;
    }
    return false;
}

bool windowManagerCaughtUp()
{
    const peer::Connection server = peer::connect();
    if (!server.connection)
        return false;
    xcb_connection_t* c = server.connection;
    // Closing the connection also frees the probe window, since the server destroys a client's
    // windows when it disconnects.
    const auto disconnect = qScopeGuard([c] { xcb_disconnect(c); });
    const xcb_atom_t request = peer::intern(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = peer::intern(c, "_NET_FRAME_EXTENTS");
    // The 1 × 1 window is never mapped. The window manager answers the frame-extents request by
    // setting _NET_FRAME_EXTENTS on it, and the property-change mask selected on the window turns
    // that into an event. Handling the request after everything queued before it shows that the
    // window manager has caught up.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, server.screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(c, 0, server.screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    const auto answered = [extents](xcb_generic_event_t* event) {
        return (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
               && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == extents;
    };
    // A loaded machine may keep a window manager from its events for seconds.
    return peer::pumpEvents(c, answered, std::chrono::milliseconds(20000)) == peer::Pumped::done;
}

bool qtCaughtUp()
{
    xcb_connection_t* qt = XcbConnection::qtConnection();
    if (!qt)
        return false;
    // Sent with no event mask, the message goes to the window's own client: Qt's connection.
    static QWindow* const marked = [] {
        auto* window = new QWindow;
        window->create();
        return window;
    }();
    static const xcb_atom_t type = XcbConnection::internAtom(qt, "VORLITH_TEST_CAUGHT_UP");
    struct Mark final : QAbstractNativeEventFilter {
        uint32_t seen = 0;
        bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
        {
            const auto* event = static_cast<const xcb_client_message_event_t*>(message);
            if (eventType != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || event->type != type)
                return false;
            // Records the round number carried in the message and consumes the event so nothing
            // else in Qt sees it.
            seen = event->data.data32[0];
            return true;
        }
    } mark;
    QCoreApplication::instance()->installNativeEventFilter(&mark);
    const auto remove = qScopeGuard([&] { QCoreApplication::instance()->removeNativeEventFilter(&mark); });
    // Each round waits until the filter has seen its own number. A message is delivered only after
    // the events queued before it, so each round shows that Qt's connection has been read up to
    // that point.
    for (uint32_t round = 1; round <= 2; ++round) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(marked->winId());
        message.type = type;
        message.data.data32[0] = round;
        xcb_send_event(qt, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(qt);
        // Waits up to 20 s for the round; if the message never arrives, the barrier fails.
        if (!runUntil([&] { return mark.seen == round; }, 20s))
            return false;
    }
    return true;
}

bool programCaughtUp(const QString& socketPath)
{
    // A kind the program does not know: refused at once, with nothing done.
    const PinRequestClient::Outcome answer =
        PinRequestClient::sendRequest(socketPath, QJsonObject{{QStringLiteral("request"), QStringLiteral("barrier")}},
                                      std::chrono::milliseconds(20000));
    // Only a refusal proves the program read and answered the request. A timeout or any other
    // outcome reads as not caught up.
    return answer.kind == PinRequestClient::Outcome::Kind::refused;
}

bool programAlertAnswerable(const QString& socketPath)
{
    if (!programCaughtUp(socketPath))
        return false;
    // After the barrier it waits AlertDialog::guardTime plus 100 ms more before reporting that the
    // alert can be answered.
    spin(AlertDialog::guardTime + std::chrono::milliseconds(100));
    return true;
}

bool programAndWindowManagerCaughtUp(const QString& socketPath)
{
    // The program is checked first. The window manager is asked only if that succeeds.
    return programCaughtUp(socketPath) && windowManagerCaughtUp();
}

bool pressProgramAlertButton(int fromRight)
{
    // Acts on the first alert found; with none, nothing is pressed.
    const QString id = programAlertWindows().value(0);
    if (id.isEmpty())
        return false;
    const QString info = infoOf(id);
    const int width = widthOf(info);
    const int height = info.section(QStringLiteral("Height: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    if (width <= 0 || height <= 0)
        return false;
    // The buttons: 80 × 28 at the bottom right, 10 apart, 20 from the side and 16 from the bottom.
    const int x = width - 20 - 40 - fromRight * (80 + 10);
    // Coordinates are relative to the alert through --window. The press counts as done when
    // xdotool exits with 0.
    return X11Environment::server()->run(QStringLiteral("xdotool"),
                                         {QStringLiteral("mousemove"), QStringLiteral("--window"), id,
                                          QString::number(x), QString::number(height - 16 - 14),
                                          QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

bool pressProgramNoticeButton()
{
    return pressProgramAlertButton(0);
}

QImage windowIcon(uint32_t window)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return {};
    xcb_connection_t* c = xcb->get();
    XcbReply<xcb_get_property_reply_t> icon(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, xcb->atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr));
    if (!icon || icon->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(icon.get()));
    const int count = xcb_get_property_value_length(icon.get()) / 4;
    // _NET_WM_ICON holds width, height, then width × height ARGB pixels. The check refuses sizes
    // larger than the data that follows; only the first icon in the property is read.
    if (count < 2 || qint64(data[0]) * data[1] > count - 2)
        return {};
    QImage image{int(data[0]), int(data[1]), QImage::Format_ARGB32};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, data[2 + y * image.width() + x]);
    return image;
}

namespace {

// The atoms a window's property of type ATOM holds, on `xcb`'s connection.
std::vector<xcb_atom_t> windowAtoms(XcbConnection& xcb, uint32_t window, const char* property)
{
    xcb_connection_t* c = xcb.get();
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, xcb.atom(property), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, and each atom is 4 bytes. Properties of another format give an empty
    // list.
    return {atoms, atoms + xcb_get_property_value_length(reply.get()) / 4};
}

} // namespace

bool hasWindowState(uint32_t window, const char* state)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return false;
    const std::vector<xcb_atom_t> states = windowAtoms(*xcb, window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), xcb->atom(state)) != states.end();
}

QString frameActionOffered(uint32_t window, FrameAction action)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return QStringLiteral("no connection to the server");
    const bool minimise = action == FrameAction::minimise;
    const std::vector<xcb_atom_t> allowed = windowAtoms(*xcb, window, "_NET_WM_ALLOWED_ACTIONS");
    // The allowed-actions list is checked first. Maximising counts as offered when either the
    // horizontal or the vertical maximise is listed. The first atom found is returned by name.
    for (const char* name : minimise ? std::vector{"_NET_WM_ACTION_MINIMIZE"}
                                     : std::vector{"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        if (std::find(allowed.begin(), allowed.end(), xcb->atom(name)) != allowed.end())
            return QString::fromLatin1(name);
    // Motif's functions: those named, or, with the first bit, all but those named.
    xcb_connection_t* c = xcb->get();
    const xcb_atom_t motif = xcb->atom("_MOTIF_WM_HINTS");
    XcbReply<xcb_get_property_reply_t> hints(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, motif, motif, 0, 5), nullptr));
    const auto* words = hints && hints->format == 32 && xcb_get_property_value_length(hints.get()) >= 8
        ? static_cast<const uint32_t*>(xcb_get_property_value(hints.get()))
        : nullptr;
    constexpr uint32_t functionsGiven = 1, allBut = 1;
    const uint32_t function = minimise ? 8 : 16;
    // With no hints, or with the functions flag clear, the action counts as asked for. Otherwise,
    // for minimise: functions 8 alone names it (false ≠ true, asked), while 1 | 8 means all but it
    // (true = true, not asked).
    const bool asked = !words || !(words[0] & functionsGiven) || bool(words[1] & allBut) != bool(words[1] & function);
    return asked ? QStringLiteral("_MOTIF_WM_HINTS asks for it") : QString();
}

bool programMenuTakesKeys()
{
    // Both must hold: a menu is visible and some client holds the keyboard.
    return programMenuShown() && keyboardGrabbedElsewhere();
}

bool keyboardGrabbedElsewhere()
{
    const std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return false;
    xcb_connection_t* c = xcb->get();
    const xcb_window_t probe = xcb->createHiddenWindow();
    // A trial grab of the keyboard with a hidden window of this connection. ALREADY_GRABBED means
    // another client holds the keyboard.
    const XcbReply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, probe, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME); // not expected; never kept
    xcb_destroy_window(c, probe);
    // Synced so the ungrab and the window's destruction reach the server before returning.
    XcbConnection::sync(c);
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

bool captureByF1(int monitorWidth)
{
    constexpr xcb_keycode_t f1 = 67;
    // Waits until another client holds the key's grab, so the key press below goes to the program
    // rather than being lost.
    if (!runUntil([] { return OtherKeyGrabber().heldElsewhere(f1, 0); }, std::chrono::seconds(20))) {
        ADD_FAILURE() << "the program never took F1";
        return false;
    }
    xdotool({QStringLiteral("key"), QStringLiteral("F1")});
    // Success needs both an overlay shown on the monitor and a keyboard grab, each within 10 s.
    return runUntil([&] { return programOverlaysShown(monitorWidth) > 0; }, std::chrono::seconds(10))
        && runUntil(keyboardGrabbedElsewhere, std::chrono::seconds(10));
}

std::map<QString, PinWindow> pinWindowsByRole()
{
    std::map<QString, PinWindow> found;
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return found;
    xcb_connection_t* c = xcb->get();
    const xcb_atom_t role = xcb->atom("WM_WINDOW_ROLE");
    // Four levels below the root: a managed window in its frame, in another frame of the
    // manager's, in a third.
    std::vector<xcb_window_t> windows{xcb->root()};
    // Breadth-first, one level per pass: `from` to `to` are the windows found in the previous
    // pass, and their children are added at the end. After four passes, windows up to four levels
    // below the root are listed.
    for (size_t level = 0, from = 0; level < 4; ++level) {
        const size_t to = windows.size();
        for (size_t i = from; i < to; ++i) {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, windows[i]), nullptr));
            for (int j = 0; tree && j < xcb_query_tree_children_length(tree.get()); ++j)
                windows.push_back(xcb_query_tree_children(tree.get())[j]);
        }
        from = to;
    }
    for (xcb_window_t window : windows) {
        XcbReply<xcb_get_property_reply_t> name(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, role, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!name || xcb_get_property_value_length(name.get()) == 0)
            continue;
        const QString text = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(name.get())),
                                                 xcb_get_property_value_length(name.get()));
        if (!text.startsWith(QLatin1String("pin.")))
            continue;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> corner(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, xcb->root(), 0, 0), nullptr));
        // Only viewable windows are kept, with their frame in root coordinates. A later window
        // with the same role replaces an earlier one in the map.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry && corner)
            found[text] = PinWindow{QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height), window};
    }
    return found;
}

quint32 focusedTopLevel()
{
    const std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return 0;
    xcb_connection_t* c = connection->get();
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Spelled out here rather than asked of the program's own judgement of "no window": a fault
    // there must not blind the tests that check where the keyboard is.
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == connection->root())
        return 0;
    // The focus may be a child of a top-level window; topLevelOf climbs from it to its top level.
    return connection->topLevelOf(focus->focus);
}

QString focusedWindowId()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, &out);
    // xdotool prints the id in decimal with a newline, which is trimmed; if the command fails, the
    // result is empty.
    return QString::fromUtf8(out).trimmed();
}

bool clickForKeyboard(ForeignTypingWindow& window)
{
    using namespace std::chrono_literals;
    // Each attempt moves the pointer to the window's current centre, clicks, and waits up to 1 s
    // for the focus. Attempts repeat for up to 10 s, so a window the window manager placed late is
    // still found.
    return runUntil(
        [&] {
            const QPoint at = window.centre();
            X11Environment::server()->run(QStringLiteral("xdotool"),
                                          {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                           QStringLiteral("click"), QStringLiteral("1")});
            return runUntil([&] { return window.hasKeyboard(); }, 1s);
        },
        10s);
}

} // namespace vorlith::test
