#include "platform/x11/X11WindowHints.h"

#include "platform/x11/XcbConnection.h"

#include <QEvent>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace vorlith {

namespace {

// Qt's X11 window types, as its xcb platform reads them from the window property below: normal
// (0x1) and utility (0x20). The property is private to Qt's xcb plugin: read here in Qt 6.4.2,
// where QXcbWindow::setWindowFlags passes it to setWmWindowType, which lists the types it names
// before those of the window's kind. X11WindowHintsTest fails on a Qt that reads it no more.
constexpr int qtNormalAndUtilityTypes = 0x1 | 0x20;

} // namespace

void X11WindowHints::dropCompositorShadow(QWidget* window)
{
    watch(window, noShadow);
}

void X11WindowHints::keepOnAllDesktops(QWidget* window)
{
    watch(window, allDesktops);
}

void X11WindowHints::keepOpaque(QWidget* window)
{
    watch(window, opaque);
}

void X11WindowHints::keepShownWhileInactive(QWidget* window)
{
    watch(window, shownWhileInactive);
}

void X11WindowHints::shown(QWidget* window)
{
    const auto found = m_hints.find(window);
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c || found == m_hints.end() || !(found->second & shownWhileInactive) || !window->internalWinId())
        return;
    // After Qt's map, on its connection: the window manager reads the map, then this change.
    xcb_delete_property(c, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(c);
}

void X11WindowHints::handShadow(QWidget* window, const QImage& shadow, int reach)
{
    if (!window)
        return;
    const auto known = m_shadows.find(window);
    if (known != m_shadows.end() && known->second.image.cacheKey() == shadow.cacheKey() && known->second.reach == reach)
        return;
    m_shadows[window] = {shadow, reach};
    watch(window, handedShadow);
}

void X11WindowHints::flagsChanged(QWidget* window)
{
    const auto found = m_hints.find(window);
    if (found != m_hints.end() && (found->second & shownWhileInactive) && window->internalWinId())
        writeWindowType(window);
}

void X11WindowHints::watch(QWidget* window, Hint hint)
{
    if (!window)
        return;
    const auto found = m_hints.find(window);
    if (found == m_hints.end()) {
        m_hints.emplace(window, hint);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this](QObject* gone) {
            m_hints.erase(gone);
            m_shadows.erase(gone);
        });
    } else {
        found->second |= hint;
    }
    if (hint == noShadow && window->internalWinId())
        writeShadowHints(window);
    if (hint == opaque && window->internalWinId())
        writeOpacity(window);
    if (hint == shownWhileInactive && window->internalWinId())
        writeWindowType(window);
    if (hint == handedShadow && window->internalWinId())
        writeHandedShadow(window);
    // Made now if it was not: a window kept on all desktops says so before its first map.
    if (hint == allDesktops && !window->isVisible())
        writeDesktopHints(window);
}

bool X11WindowHints::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::WinIdChange && type != QEvent::Show)
        return QObject::eventFilter(watched, event);
    const auto found = m_hints.find(watched);
    auto* window = static_cast<QWidget*>(watched);
    if (found == m_hints.end() || !window->internalWinId())
        return QObject::eventFilter(watched, event);
    // A native window made anew has none of the old one's properties.
    if (type == QEvent::WinIdChange && (found->second & noShadow))
        writeShadowHints(window);
    if (type == QEvent::WinIdChange && (found->second & handedShadow))
        writeHandedShadow(window);
    // Qt writes its own type when it makes the native window: ours goes over it, before the map.
    if (found->second & shownWhileInactive)
        writeWindowType(window);
    // Sent before the native window is mapped: Qt then merges its own states into these.
    if (type == QEvent::Show && (found->second & allDesktops))
        writeDesktopHints(window);
    if (found->second & opaque)
        writeOpacity(window);
    return QObject::eventFilter(watched, event);
}

xcb_atom_t X11WindowHints::atom(xcb_connection_t* c, const char* name)
{
    const auto found = m_atoms.find(name);
    if (found != m_atoms.end())
        return found->second;
    return m_atoms.emplace(name, XcbConnection::internAtom(c, name)).first->second;
}

void X11WindowHints::writeShadowHints(QWidget* window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    // picom and compton draw no shadow under a window whose _COMPTON_SHADOW is 0 (they read
    // it on the top-level: an override-redirect window's own, a managed one's frame).
    const uint32_t none = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_COMPTON_SHADOW"), XCB_ATOM_CARDINAL, 32, 1, &none);
    // Windows that draw their own shadows publish these extents, and picom's sample
    // configuration, with most made from it, excludes them from its shadows; that also reaches
    // a managed window. Zero: no invisible margin for a window manager to allow for.
    const uint32_t extents[4] = {0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        extents);
    // A window no window manager frames says it has no frame, as a window manager would say of
    // one it frames: Qt looks for the frame after every move of a top-level (three round trips
    // when the property is missing; a pin's drag step moves three such windows) and takes the
    // property instead where the window manager supports it.
    if (window->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                            extents);
    xcb_flush(c);
}

void X11WindowHints::writeHandedShadow(QWidget* window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    const auto found = m_shadows.find(window);
    if (!c || found == m_shadows.end())
        return;
    m_managerShadows.write(c, xcb_window_t(window->winId()), found->second.image, found->second.reach);
}

void X11WindowHints::writeOpacity(QWidget* window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    // A window Qt fades has its opacity from Qt.
    if (!c || window->windowOpacity() < 1.0)
        return;
    // Compositors honour a window's own opacity over their rule for unfocused windows (picom
    // unless told `inactive-opacity-override`); window managers pass it on to their frames.
    const uint32_t whole = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom(c, "_NET_WM_WINDOW_OPACITY"),
                        XCB_ATOM_CARDINAL, 32, 1, &whole);
    xcb_flush(c);
}

void X11WindowHints::writeWindowType(QWidget* window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return;
    // Qt writes its own list again whenever the window's flags change (a pin taking input once
    // mapped, let through clicks for a capture), from the types named on its window, else from
    // its kind: a tool's list starts with the utility type. xfwm4 restacks a mapped window whose
    // first type changes by that type's rules: a pin made over another came up beneath it, a
    // clicked pin stayed covered, pins stood over the quit review. Named here, Qt's list starts
    // with the normal type too (Qt 6.4.2; see qtNormalAndUtilityTypes).
    if (QWindow* handle = window->windowHandle())
        handle->setProperty("_q_xcb_wm_window_type", qtNormalAndUtilityTypes);
    const xcb_atom_t types[] = {atom(c, "_NET_WM_WINDOW_TYPE_NORMAL"), atom(c, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 2, types);
    xcb_flush(c);
}

void X11WindowHints::writeDesktopHints(QWidget* window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c)
        return;
    const xcb_window_t id = xcb_window_t(window->winId());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    XcbReply<xcb_get_property_reply_t> current(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (current && current->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / int(sizeof(xcb_atom_t)));
    }
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t state = atom(c, name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                        states.data());
    xcb_flush(c);
}

} // namespace vorlith
