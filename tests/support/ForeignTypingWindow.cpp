/*
 * Runs a plain X window on a connection separate from Qt's, for tests that need another program's
 * window to type into. The constructor creates, names, hints and maps the window, then waits for
 * the server. centre and hasKeyboard ask the server about it each time they are called. typed
 * reads every event queued on the connection and appends the text of each key press to m_typed, so
 * successive calls build on each other. When the connection cannot be opened, every member answers
 * as if there were no window: an empty point, false, and the text gathered so far.
 */
#include "support/ForeignTypingWindow.h"

#include "platform/x11/XcbConnection.h"

#include <cstring>

namespace vorlith::test {

ForeignTypingWindow::ForeignTypingWindow(const QRect& frame, const char* name) : m_xcb(XcbConnection::open())
{
    // Without a connection the object stays inert with id 0, and the destructor and every query
    // test the same condition.
    if (!m_xcb)
        return;
    xcb_connection_t* c = m_xcb->get();
    m_window = xcb_generate_id(c);
    // The values follow the order of the mask bits: the background pixel, then the event mask.
    // Focus events are selected, but typed() reads them and drops them.
    const uint32_t values[] = {m_xcb->screen()->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_xcb->root(), int16_t(frame.x()), int16_t(frame.y()),
                      uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(name)), name);
    // Input hint set: a window manager gives it the keyboard when it is clicked.
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Placed where it asks to be (USPosition, USSize), not where the window manager would
    // choose: under the alert, say.
    uint32_t sizeHints[18] = {};
    sizeHints[0] = 1 | 2;
    sizeHints[1] = uint32_t(frame.x());
    sizeHints[2] = uint32_t(frame.y());
    sizeHints[3] = uint32_t(frame.width());
    sizeHints[4] = uint32_t(frame.height());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        sizeHints);
    xcb_map_window(c, m_window);
    // Synced so the window exists and is mapped on the server before the caller clicks it or asks
    // about it.
    XcbConnection::sync(c);
}

ForeignTypingWindow::~ForeignTypingWindow()
{
    if (!m_xcb)
        return;
    xcb_destroy_window(m_xcb->get(), m_window);
    // Synced so the window is gone from the server by the time the destructor returns.
    XcbConnection::sync(m_xcb->get());
}

QPoint ForeignTypingWindow::centre() const
{
    if (!m_xcb)
        return {};
    xcb_connection_t* c = m_xcb->get();
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr));
    // Translating the window's origin to the root gives its real place even when the window
    // manager has reparented it into a frame. For origin (100, 50) and size 200 × 80 the centre is
    // (200, 90).
    const XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, m_xcb->root(), 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return {origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2};
}

bool ForeignTypingWindow::hasKeyboard() const
{
    if (!m_xcb)
        return false;
    xcb_connection_t* c = m_xcb->get();
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return focus && focus->focus == m_window;
}

QString ForeignTypingWindow::typed()
{
    if (!m_xcb)
        return m_typed;
    xcb_connection_t* c = m_xcb->get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    // The mapping is fetched again on every call. If that fails, pending events are still read and
    // freed, but they add nothing.
    const XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(setup->max_keycode - setup->min_keycode + 1)), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // The top bit of response_type marks an event sent by another client; it is masked off so
        // such key presses count too.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS && mapping) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // The key's unshifted symbol: the text typed here is lower case, spaces and Return.
            const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
            // Each keycode owns keysyms_per_keycode entries, counting from min_keycode. With
            // min_keycode 8, 4 per keycode and a press of keycode 38, the first symbol is at index
            // (38 − 8) × 4 = 120.
            const xcb_keysym_t symbol = symbols[(press->detail - setup->min_keycode) * mapping->keysyms_per_keycode];
            // Latin-1 keysyms in this range equal their character codes, so they become text
            // directly.
            if (symbol >= 0x20 && symbol < 0x7F)
                m_typed += QChar(char16_t(symbol));
            else if (symbol == 0xFF0D) // Return
                m_typed += QLatin1Char('\n');
        }
        // xcb allocates each event with malloc, so the caller frees it.
        std::free(event);
    }
    return m_typed;
}

} // namespace vorlith::test
