#include "platform/x11/X11InputShape.h"

#include "platform/x11/X11WindowHints.h"
#include "platform/x11/XcbConnection.h"

#include <QWidget>
#include <QWindow>

#include <xcb/xfixes.h>

#include <cmath>
#include <vector>

namespace vorlith {

void X11InputShape::setClickThrough(QWidget* window, bool clickThrough, X11WindowHints& hints)
{
    if (!window)
        return;
    // On the QWindow, not the widget: changing a widget's window flags hides the window.
    window->winId();
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowTransparentForInput, clickThrough);
        // Qt writes its own type list over ours then: a pin let through clicks for a capture
        // was a utility window to KWin, which hid it while the capture's overlay had the
        // keyboard, and the keyboard found no pin to go back to afterwards.
        hints.flagsChanged(window);
    }
    window->setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough);
    // Qt lets the clicks in again through an input shape of the window's size at this moment,
    // which stays when the window grows: a pin zoomed after a capture let the clicks on its new
    // part through to the window beneath. Without an input shape the window takes the pointer
    // wherever it is drawn, whatever size it takes later.
    if (!clickThrough && window->windowHandle())
        setRegion(window, std::nullopt);
}

void X11InputShape::setRegion(QWidget* window, const std::optional<QRegion>& region)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!window || !c || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const xcb_window_t native = xcb_window_t(window->winId());
    if (!region) {
        xcb_xfixes_set_window_shape_region(c, native, XCB_SHAPE_SK_INPUT, 0, 0, XCB_XFIXES_REGION_NONE);
        xcb_flush(c);
        return;
    }
    // In the window's own pixels: each rectangle grown to whole pixels.
    const double ratio = window->devicePixelRatioF();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& rect : *region) {
        const int left = int(std::floor(rect.x() * ratio));
        const int top = int(std::floor(rect.y() * ratio));
        const int right = int(std::ceil((rect.x() + rect.width()) * ratio));
        const int bottom = int(std::ceil((rect.y() + rect.height()) * ratio));
        rects.push_back({int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
    }
    const xcb_xfixes_region_t shape = xcb_generate_id(c);
    xcb_xfixes_create_region(c, shape, uint32_t(rects.size()), rects.data());
    xcb_xfixes_set_window_shape_region(c, native, XCB_SHAPE_SK_INPUT, 0, 0, shape);
    xcb_xfixes_destroy_region(c, shape);
    xcb_flush(c);
}

} // namespace vorlith
