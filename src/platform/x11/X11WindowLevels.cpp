#include "platform/x11/X11WindowLevels.h"

#include "platform/WindowStackOrder.h"
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace vorlith {

namespace {

Qt::WindowFlags flagsFor(WindowLevel level, bool takesFocus, Qt::WindowFlags type)
{
    Qt::WindowFlags flags = type | Qt::FramelessWindowHint;
    if (windowLevel::bypassesWindowManager(level))
        flags |= Qt::BypassWindowManagerHint;
    if (windowLevel::staysOnTop(level))
        flags |= Qt::WindowStaysOnTopHint;
    if (!takesFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

} // namespace

void X11WindowLevels::place(QWidget* window, WindowLevel level, bool takesFocus)
{
    Q_ASSERT(window && window->isWindow());
    if (!window)
        return;
    // Toasts and hint panels are tools: no task-bar entry, no decoration.
    window->setWindowFlags(flagsFor(level, takesFocus, Qt::Tool));
    // A managed window comes up without the keyboard (user time 0), whatever the user's last
    // key or click was: xfwm4, i3 and icewm focus a new window that does not say so, and the
    // program the user types in would lose its keys to a pin made by a hot key, another
    // program or the tray's menu. It takes the keyboard when it is clicked (activate); icewm
    // gives it to a new window whatever its user time, so it is also mapped taking no input
    // (show).
    const bool managed = !windowLevel::bypassesWindowManager(level);
    window->setAttribute(Qt::WA_ShowWithoutActivating, !takesFocus || managed);
    if (managed)
        m_hints.keepShownWhileInactive(window);
    // Each draws its own shadow where it has one (a pin's is its ring's), and is seen as drawn
    // with or without the focus.
    m_hints.dropCompositorShadow(window);
    m_hints.keepOpaque(window);
    m_order.add(window, level);
}

void X11WindowLevels::placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level)
{
    Q_ASSERT(dialog && dialog->isWindow());
    if (!dialog)
        return;
    const std::optional<WindowLevel> parentLevel = parent ? levelOf(parent) : std::nullopt;
    WindowLevel effective = level;
    if (parentLevel && windowLevel::rank(*parentLevel) > windowLevel::rank(level))
        effective = *parentLevel;
    // The parent is restacked with its dialog, so it joins our windows if it was not one.
    if (parent && !m_order.contains(parent))
        m_order.add(parent, *parentLevel);
    // A dialog keeps its title bar when a window manager places it; only above the overlays
    // must it bypass the window manager.
    Qt::WindowFlags flags = dialog->windowFlags() | Qt::Dialog;
    if (windowLevel::bypassesWindowManager(effective))
        flags |= Qt::BypassWindowManagerHint;
    if (windowLevel::staysOnTop(effective))
        flags |= Qt::WindowStaysOnTopHint;
    dialog->setWindowFlags(flags);
    // Floating over other programs' windows, it is seen as drawn, focused or not (a pin's
    // toolbar panel while the image has the keyboard).
    if (windowLevel::staysOnTop(effective))
        m_hints.keepOpaque(dialog);
    m_order.addDialog(dialog, parent, effective);
    // WM_TRANSIENT_FOR: the window manager keeps the dialog with its parent as well.
    dialog->winId();
    if (parent && parent->windowHandle() && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(parent->windowHandle());
}

std::optional<WindowLevel> X11WindowLevels::levelOf(QWidget* window) const
{
    if (const std::optional<WindowLevel> placed = m_order.level(window))
        return placed;
    // A window placed by its own flags: judge its level by them.
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::BypassWindowManagerHint))
        return WindowLevel::captureOverlay;
    if (flags.testFlag(Qt::WindowStaysOnTopHint))
        return WindowLevel::pin;
    return WindowLevel::normal;
}

void X11WindowLevels::setLevel(QWidget* window, WindowLevel level)
{
    Q_ASSERT(window && !windowLevel::bypassesWindowManager(level));
    if (!window || !m_order.contains(window) || windowLevel::bypassesWindowManager(level))
        return;
    m_order.setLevel(window, level);
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, windowLevel::staysOnTop(level));
    if (flags == window->windowFlags())
        return;
    // On the QWindow, which tells the window manager (_NET_WM_STATE_ABOVE) at once: the widget's
    // own setWindowFlags would hide the window. The widget keeps the same flags for later.
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlags(flags);
        m_hints.flagsChanged(window);
    }
}

bool X11WindowLevels::bypassesWindowManager(uint32_t window)
{
    for (QWindow* each : QGuiApplication::topLevelWindows())
        if (each->handle() && each->winId() == WId(window))
            return each->flags().testFlag(Qt::BypassWindowManagerHint);
    return false;
}

} // namespace vorlith
