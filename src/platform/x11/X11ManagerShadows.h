#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <map>

#include <xcb/xcb.h>

namespace vorlith {

class XcbConnection;

// The shadows a compositing window manager draws beneath managed windows of ours, handed to it
// as KWin reads them: `_KDE_NET_WM_SHADOW` on the window, twelve CARDINALs: eight pixmaps of
// depth 32 going clockwise from the top (top, top right, right, bottom right, bottom, bottom
// left, left, top left), then how far the shadow reaches out at the top, right, bottom and left.
// The corners are drawn as they are at the corners of the window grown by those reaches, the
// edges stretched between them. The window manager copies the pixmaps when it reads the
// property, and reads them again when it starts compositing anew: they are kept, one set for
// each shadow image, until this goes.
class X11ManagerShadows final {
public:
    X11ManagerShadows() = default;
    ~X11ManagerShadows();
    X11ManagerShadows(const X11ManagerShadows&) = delete;
    X11ManagerShadows& operator=(const X11ManagerShadows&) = delete;

    // The window manager draws such shadows: it lists `_KDE_NET_WM_SHADOW` in `_NET_SUPPORTED`.
    static bool supported(XcbConnection& xcb);
    // Hands `window` (of Qt's connection) the shadow of a shape standing `reach` pixels inside
    // each edge of `shadow`, cut at its middle row and column; a null image takes it away.
    void write(xcb_connection_t* c, uint32_t window, const QImage& shadow, int reach);

private:
    using Pixmaps = std::array<uint32_t, 8>;
    const Pixmaps& pixmapsOf(xcb_connection_t* c, uint32_t window, const QImage& shadow);

    xcb_connection_t* m_connection = nullptr; // the pixmaps' own
    std::map<qint64, Pixmaps> m_pixmaps;       // by the image's cacheKey
};

} // namespace vorlith
