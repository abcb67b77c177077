/*
 * Hands a compositing window manager a shadow for one of our windows as eight 32-bit pixmaps plus
 * four reach values on the window's property. `pixmapsOf` cuts the image into the eight pieces,
 * uploads them and caches them by the image's cacheKey, so windows sharing one shadow image share
 * one set of pixmaps. `write` either deletes the property or fills it from that cache. The
 * destructor frees the cached pixmaps on the connection that made them.
 */
#include "platform/x11/X11ManagerShadows.h"

#include "platform/x11/XcbConnection.h"

#include <QRect>

#include <algorithm>

namespace vorlith {

X11ManagerShadows::~X11ManagerShadows()
{
    // Pixmaps belong to the connection that made them; if nothing was made, or Qt's connection is
    // no longer that one, nothing is freed.
    if (!m_connection || m_connection != XcbConnection::qtConnection())
        return;
    for (const auto& [key, pixmaps] : m_pixmaps)
        for (const uint32_t pixmap : pixmaps)
            xcb_free_pixmap(m_connection, pixmap);
    xcb_flush(m_connection);
}

bool X11ManagerShadows::supported(XcbConnection& xcb)
{
    return xcb.supports("_KDE_NET_WM_SHADOW");
}

const X11ManagerShadows::Pixmaps& X11ManagerShadows::pixmapsOf(xcb_connection_t* c, uint32_t window,
                                                               const QImage& shadow)
{
    // The same image object, or a copy sharing its cacheKey, reuses the pixmaps already on the
    // server.
    const auto found = m_pixmaps.find(shadow.cacheKey());
    if (found != m_pixmaps.end())
        return found->second;
    m_connection = c;
    // KWin reads the pixmaps' pixels as unpremultiplied ARGB.
    const QImage argb = shadow.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();
    const int middleX = w / 2, middleY = h / 2;
    // The middle row and column become the stretched edges. Example: a 9×9 image gives middleX =
    // middleY = 4 and right = bottom = 4, so the corners are 4×4 and the top edge is the 1×4 strip
    // at x = 4.
    const int right = w - middleX - 1, bottom = h - middleY - 1;
    // Clockwise from the top, as the property lists them.
    const QRect parts[8] = {QRect(middleX, 0, 1, middleY),           QRect(middleX + 1, 0, right, middleY),
                            QRect(middleX + 1, middleY, right, 1),   QRect(middleX + 1, middleY + 1, right, bottom),
                            QRect(middleX, middleY + 1, 1, bottom),  QRect(0, middleY + 1, middleX, bottom),
                            QRect(0, middleY, middleX, 1),           QRect(0, 0, middleX, middleY)};
    Pixmaps pixmaps{};
    const xcb_gcontext_t gc = xcb_generate_id(c);
    bool gcMade = false;
    for (size_t i = 0; i < pixmaps.size(); ++i) {
        const QImage part = argb.copy(parts[i]);
        // X refuses a pixmap of zero width or height, so an empty piece, as from a 1×1 image,
        // still gets a 1×1 pixmap.
        const uint16_t pw = uint16_t(std::max(part.width(), 1)), ph = uint16_t(std::max(part.height(), 1));
        pixmaps[i] = xcb_generate_id(c);
        xcb_create_pixmap(c, 32, pixmaps[i], window, pw, ph);
        if (!gcMade) {
            // A graphics context needs a drawable of the depth it draws on; the first pixmap
            // serves, and every piece is of depth 32.
            xcb_create_gc(c, gc, pixmaps[i], 0, nullptr);
            gcMade = true;
        }
        if (part.isNull())
            continue;
        // 32 bits a pixel in the server's order (little-endian here, as Qt's ARGB32 in memory);
        // each row of a QImage of that format is exactly its width of pixels.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmaps[i], gc, pw, ph, 0, 0, 0, 32, uint32_t(part.sizeInBytes()),
                      part.constBits());
    }
    xcb_free_gc(c, gc);
    return m_pixmaps.emplace(shadow.cacheKey(), pixmaps).first->second;
}

void X11ManagerShadows::write(xcb_connection_t* c, uint32_t window, const QImage& shadow, int reach)
{
    const xcb_atom_t property = XcbConnection::internAtom(c, "_KDE_NET_WM_SHADOW");
    if (property == XCB_ATOM_NONE)
        return;
    if (shadow.isNull()) {
        xcb_delete_property(c, window, property);
        xcb_flush(c);
        return;
    }
    const Pixmaps& pixmaps = pixmapsOf(c, window, shadow);
    uint32_t data[12];
    std::copy(pixmaps.begin(), pixmaps.end(), data);
    // One reach for all four sides; a negative reach is written as 0.
    std::fill(data + 8, data + 12, uint32_t(std::max(reach, 0)));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 12, data);
    xcb_flush(c);
}

} // namespace vorlith
