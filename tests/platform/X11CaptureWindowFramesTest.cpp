// A window picked in a capture is the window as the window manager draws it, under each window
// manager's own frames: the client plus the extents it publishes, never the parts of its frame
// window it leaves undrawn (mutter's invisible resize borders).
#include "app/capture/CaptureService.h"
#include "platform/x11/X11CapturePlatform.h"
#include "platform/x11/XcbConnection.h"
#include "support/ServerCondition.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"
#include "X11CaptureHelpers.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>

using namespace vorlith;
using namespace vorlith::test;

namespace {

// Where a client stands on the root and what its window manager says it draws around it.
struct FramedClient {
    QRect client;
    std::vector<uint32_t> extents; // left, right, top, bottom; empty when none is published

    QRect drawn() const
    {
        if (extents.size() != 4)
            return client;
        return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }
};

FramedClient readFramedClient(XcbConnection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    const xcb_atom_t extentsAtom = connection.atom("_NET_FRAME_EXTENTS");
    const auto geometryAsked = xcb_get_geometry(c, window);
    const auto cornerAsked = xcb_translate_coordinates(c, window, connection.root(), 0, 0);
    const auto extentsAsked = xcb_get_property(c, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryAsked, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> corner(xcb_translate_coordinates_reply(c, cornerAsked, nullptr));
    XcbReply<xcb_get_property_reply_t> extents(xcb_get_property_reply(c, extentsAsked, nullptr));
    FramedClient framed;
    if (geometry && corner)
        framed.client = QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
        framed.extents.assign(values, values + 4);
    }
    return framed;
}

// The root child that holds the window: the manager's frame, or the window itself.
QRect frameOnRoot(XcbConnection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    const xcb_window_t frame = connection.topLevelOf(window);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
    if (!geometry)
        return {};
    return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                 geometry->height + 2 * geometry->border_width);
}

} // namespace

X11_TEST_WHERE(X11CaptureWindowFrames, AFramedWindowIsACandidateAsItIsDrawn,
               "needs a window manager's frames", options.windowManager)
{
    const QRect monitor = nativeMonitor(0);
    ForeignWindow foreign(QRect(monitor.x() + 300, 200, 484, 301), orange);
    ASSERT_TRUE(foreign.ready());
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection);
    FramedClient framed;
    QRect frame;
    // Every manager run here frames its clients and says so; the window is settled once the
    // extents are published, the client stands in its frame and the frame on the monitor.
    ASSERT_TRUE(runUntil(
        [&] {
            framed = readFramedClient(*connection, foreign.id());
            frame = frameOnRoot(*connection, foreign.id());
            return framed.extents.size() == 4 && frame.contains(framed.drawn()) && monitor.contains(frame);
        },
        10s))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << ", "
        << framed.extents.size() << " extents";
    const QRect drawn = framed.drawn();

    CaptureService service(std::make_shared<X11CapturePlatform>());
    const std::vector<FrozenDisplay> frames = captureAll(service);
    const FrozenDisplay* display = frameOf(frames, screenAt(0));
    ASSERT_NE(display, nullptr);
    saveTestImage(display->image.pixels(), QStringLiteral("x11-capture-%1-framed-window").arg(configName()));
    std::vector<Rect> found;
    for (const WindowCandidate& candidate : display->candidates)
        if (candidate.owner == foreign.pid())
            found.push_back(candidate.rect);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], localPoints(drawn, monitor, options().scale))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << "; drawn "
        << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
}
