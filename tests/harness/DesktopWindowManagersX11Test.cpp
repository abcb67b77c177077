// The window managers of the big desktops, as XvfbServer starts them for the tests that run
// under them: each is up, frames a window a client maps, gives it the keyboard when it is
// clicked, and ends with the server together with everything it started.
#include "platform/x11/XcbConnection.h"
#include "support/ProcessStat.h"
#include "support/XvfbServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// Polls the server (each check is a round trip) until `holds`, or fails after the deadline.
bool desktopServerShows(const std::function<bool()>& holds, int milliseconds = 10000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!holds()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

xcb_atom_t desktopAtom(xcb_connection_t* c, const char* name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A plain client of its own connection: a titled top level that accepts the keyboard and asks
// for its place and size as a user's program does.
class DesktopClient {
public:
    DesktopClient(xcb_connection_t* c, xcb_screen_t* screen, const QRect& rect, const char* title) : m_c(c)
    {
        m_window = xcb_generate_id(c);
        // As a program's window: it takes the buttons it is clicked with.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(title)), title);
        const char wmClass[] = "vorlith-desktop-client\0VorlithDesktopClient";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(sizeof(wmClass)), wmClass);
        // WM_HINTS: the input hint, set.
        const std::array<uint32_t, 9> hints{1u, 1u, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            uint32_t(hints.size()), hints.data());
        // WM_NORMAL_HINTS: a position and size the user asked for.
        std::array<uint32_t, 18> normal{};
        normal[0] = 1u | 2u; // USPosition | USSize
        normal[1] = uint32_t(rect.x());
        normal[2] = uint32_t(rect.y());
        normal[3] = uint32_t(rect.width());
        normal[4] = uint32_t(rect.height());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            uint32_t(normal.size()), normal.data());
        xcb_map_window(c, m_window);
        xcb_flush(c);
    }
    ~DesktopClient()
    {
        xcb_destroy_window(m_c, m_window);
        xcb_flush(m_c);
    }
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;

    xcb_window_t window() const { return m_window; }

    // Managed: in a frame of the manager's, and on screen.
    bool framedAndViewable(xcb_window_t root) const
    {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_window), nullptr));
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr));
        return tree && attributes && tree->parent != root && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Where it stands on the root, in server pixels.
    QRect rectOnRoot(xcb_window_t root) const
    {
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_window), nullptr));
        const XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, m_window, root, 0, 0), nullptr));
        if (!geometry || !origin)
            return {};
        return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }

    // Whether the server has the pointer over it.
    bool pointerWithin(xcb_window_t root) const
    {
        const XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_window), nullptr));
        return pointer && pointer->same_screen && rectOnRoot(root).contains(pointer->root_x, pointer->root_y);
    }

    // Whether the X focus is on it, and whether the manager made it the active window.
    bool focused() const
    {
        const XcbReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return focus && focus->focus == m_window;
    }
    bool active(xcb_window_t root, xcb_atom_t activeAtom) const
    {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
        return reply && xcb_get_property_value_length(reply.get()) == 4 &&
               *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get())) == m_window;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_window = 0;
};

// A point of `target` that `cover` does not hide.
QPoint uncoveredPoint(const QRect& target, const QRect& cover)
{
    for (int y = target.top() + 10; y < target.bottom(); y += 10) {
        for (int x = target.left() + 10; x < target.right(); x += 10) {
            if (!cover.contains(x, y))
                return {x, y};
        }
    }
    return {-1, -1};
}

bool clickAt(const XvfbServer& server, const QPoint& point)
{
    return server.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                                  QString::number(point.y()), QStringLiteral("click"),
                                                  QStringLiteral("1")}) == 0;
}

QStringList namesOfProcesses(const std::vector<qint64>& pids)
{
    QStringList names;
    for (qint64 pid : pids)
        names << QStringLiteral("%1 %2").arg(ProcessStat::of(pid).name).arg(pid);
    return names;
}

class DesktopWindowManager : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopWindowManager, FramesAClientGivesItTheKeyboardOnAClickAndEndsWithTheServer)
{
    XvfbServer server;
    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(server.start(XvfbOptions::parse(GetParam()))) << GetParam();
    // The figure the docs quote for each manager's start (Xvfb and the manager ready).
    std::printf("%s: server and window manager ready in %lld ms\n", GetParam(), started.elapsed());
    RecordProperty("start_ms", int(started.elapsed()));
    const QByteArray mark = "DISPLAY=" + server.display().toLatin1();
    ASSERT_FALSE(ProcessStat::carrying(mark).empty());

    {
        // Declared before the clients, so it is let go of after their destructors have used it.
        const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
            xcb_connect(server.display().toLocal8Bit().constData(), nullptr), &xcb_disconnect);
        xcb_connection_t* c = connection.get();
        ASSERT_EQ(xcb_connection_has_error(c), 0);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t root = screen->root;
        const xcb_atom_t activeAtom = desktopAtom(c, "_NET_ACTIVE_WINDOW");

        // Two windows, far enough apart that a floating manager places them side by side.
        DesktopClient first(c, screen, QRect(120, 160, 480, 360), "vorlith-desktop-first");
        ASSERT_TRUE(desktopServerShows([&] { return first.framedAndViewable(root); })) << GetParam();
        // Each gives a new window that says nothing of its user time the keyboard. mutter given a
        // second window before it has handed the first the keyboard never takes a click on the
        // first, so the second waits for that.
        ASSERT_TRUE(desktopServerShows([&] { return (first.focused() && first.active(root, activeAtom)); })) << GetParam();
        DesktopClient second(c, screen, QRect(1100, 500, 400, 300), "vorlith-desktop-second");
        ASSERT_TRUE(desktopServerShows([&] { return second.framedAndViewable(root); })) << GetParam();

        // Setup: the first window has the keyboard again, taken by clicks, retried: mutter hands
        // a window that just arrived the keyboard once more after a click elsewhere.
        const QRect firstRect = first.rectOnRoot(root);
        const QRect secondRect = second.rectOnRoot(root);
        const QPoint firstPoint = uncoveredPoint(firstRect, secondRect);
        ASSERT_NE(firstPoint, QPoint(-1, -1)) << GetParam();
        ASSERT_TRUE(desktopServerShows([&] {
            clickAt(server, firstPoint);
            return desktopServerShows([&] { return first.focused() && first.active(root, activeAtom); }, 1000);
        })) << GetParam();

        // The act: one click on the second window, where the first does not cover it, the
        // pointer resting on it first as a user's does.
        QPoint target;
        ASSERT_TRUE(desktopServerShows([&] {
            // Where the windows stand now: a manager may still be placing them.
            target = uncoveredPoint(second.rectOnRoot(root), first.rectOnRoot(root));
            server.run(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())});
            return second.pointerWithin(root);
        })) << GetParam();
        ASSERT_EQ(server.run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
        EXPECT_TRUE(desktopServerShows([&] { return second.focused() && second.active(root, activeAtom); }))
            << GetParam();
    }

    server.stop();
    // Nothing the server started (the manager, its bus and the services the bus started, the
    // panel and its plug-ins) runs on: each carried the server's display.
    std::vector<qint64> left;
    EXPECT_TRUE(desktopServerShows([&] {
        left = ProcessStat::carrying(mark);
        return left.empty();
    }, 3000)) << GetParam() << ": " << namesOfProcesses(left).join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWindowManager,
                         ::testing::Values("wm=kwin", "wm=mutter", "wm=xfwm4,panel=1", "wm=i3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param + 3; // after "wm="
                             return name.substr(0, name.find(','));
                         });

} // namespace
