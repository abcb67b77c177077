#include "platform/x11/X11MapWithoutFocus.h"

#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace vorlith {

bool X11MapWithoutFocus::mapsWithoutFocus(const QWidget* window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    return window->isWindow() && !window->isVisible() && window->testAttribute(Qt::WA_ShowWithoutActivating)
        && !flags.testFlag(Qt::BypassWindowManagerHint) && !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

void X11MapWithoutFocus::show(QWidget* window)
{
    if (!window)
        return;
    // An earlier map of ours whose MapNotify never came (the window was hidden before the manager
    // mapped it) still has it taking no input: Qt would refuse to activate it. (Never winId():
    // making the native window before Qt shows it changes how it is made.)
    const WId created = window->internalWinId();
    if (created && !window->isVisible() && m_mapping.remove(uint32_t(created)) > 0)
        takeInput(window);
    if (!mapsWithoutFocus(window)) {
        window->show();
        return;
    }
    const uint32_t id = uint32_t(window->winId());
    QWindow* handle = window->windowHandle();
    if (handle)
        handle->setFlags(handle->flags() | Qt::WindowDoesNotAcceptFocus);
    m_mapping.insert(id, window);
    window->show();
    // Nothing mapped it (the widget stayed hidden): it takes input as it did.
    if (!window->isVisible()) {
        m_mapping.remove(id);
        takeInput(window);
    }
}

void X11MapWithoutFocus::takeInput(QWidget* window)
{
    // On the native window alone, which tells the manager at once (WM_HINTS); the widget keeps
    // its flags, and they never said otherwise.
    QWindow* handle = window->windowHandle();
    if (!handle || window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return;
    handle->setFlags(handle->flags() & ~Qt::WindowDoesNotAcceptFocus);
    if (m_flagsChanged)
        m_flagsChanged(window);
}

bool X11MapWithoutFocus::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_mapping.isEmpty() || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7F;
    uint32_t window = XCB_WINDOW_NONE;
    // The window's own map, which the manager makes once it has framed it and decided where the
    // keyboard goes; or its destruction before that.
    if (type == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (map->event == map->window)
            window = map->window;
    } else if (type == XCB_DESTROY_NOTIFY) {
        window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    }
    const auto found = m_mapping.find(window);
    if (window == XCB_WINDOW_NONE || found == m_mapping.end())
        return false;
    const QPointer<QWidget> shown = found.value();
    m_mapping.erase(found);
    if (shown && type == XCB_MAP_NOTIFY)
        takeInput(shown);
    return false;
}

} // namespace vorlith
