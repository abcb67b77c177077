#pragma once

#include "platform/x11/XcbConnection.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QPoint>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace vorlith::test {

// Runs xdotool against the test's private X server.
inline int xdotool(const QStringList& arguments)
{
    return X11Environment::server()->run(QStringLiteral("xdotool"), arguments);
}

// The arguments that move the pointer to a global point; append a click or a press.
inline QStringList at(QPoint global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Moves the pointer to a global point and waits until the server has it there (kept on the
// screen, as the server keeps it). A move sent while a window manager holds the pointer frozen
// (a click it has not yet let through, on a loaded machine) waits in the server's queue, and a
// program that reads the pointer meanwhile (to place a pin, to choose a screen) reads the old
// place; a click sent with the move is queued behind it and lands where it should.
inline bool pointTo(QPoint global)
{
    xdotool(at(global));
    const std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return false;
    const QPoint kept(std::clamp(global.x(), 0, int(xcb->screen()->width_in_pixels) - 1),
                      std::clamp(global.y(), 0, int(xcb->screen()->height_in_pixels) - 1));
    return runUntil(
        [&] {
            xcb_connection_t* c = xcb->get();
            const XcbReply<xcb_query_pointer_reply_t> pointer(
                xcb_query_pointer_reply(c, xcb_query_pointer(c, xcb->root()), nullptr));
            return pointer && QPoint(pointer->root_x, pointer->root_y) == kept;
        },
        10s);
}

} // namespace vorlith::test
