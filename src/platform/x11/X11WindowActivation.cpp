#include "platform/x11/X11WindowActivation.h"

#include "platform/WindowStackOrder.h"
#include "platform/x11/X11KeyboardFocus.h"
#include "platform/x11/X11RestackPolicy.h"
#include "platform/x11/X11UserActTime.h"
#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>
#include <QWindow>

#include <vector>

namespace vorlith {

X11WindowActivation::X11WindowActivation(WindowStackOrder& order, X11RestackPolicy& restack, XcbConnection* xcb,
                                         QObject* parent)
    : QObject(parent), m_order(order), m_restack(restack), m_xcb(xcb)
{
    m_userActs = new X11UserActTime(this);
}

bool X11WindowActivation::takesKeyboardFromOurs(QWidget* window) const
{
    // A new window comes up without the keyboard, but where a pin of ours has it (a pin
    // clicked, then another made) a new pin takes it from there: i3 raises a floating
    // window only as it focuses it, and left a new pin wholly beneath the pin with the keyboard.
    // Not a dialog (a pin's toolbar panel), which leaves the keyboard with its pin.
    const Qt::WindowFlags flags = window->windowFlags();
    if (!flags.testFlag(Qt::WindowStaysOnTopHint) || flags.testFlag(Qt::BypassWindowManagerHint)
        || flags.testFlag(Qt::WindowDoesNotAcceptFocus) || window->windowType() == Qt::Dialog
        || !m_order.contains(window))
        return false;
    if (m_order.level(window) != WindowLevel::pin)
        return false;
    QWidget* holder = pinWithKeyboard();
    return holder && holder != window;
}

QWidget* X11WindowActivation::pinWithKeyboard() const
{
    if (!m_xcb) {
        const QWindow* focus = QGuiApplication::focusWindow();
        QWidget* holder = focus ? QWidget::find(focus->winId()) : nullptr;
        return holder && m_order.level(holder) == WindowLevel::pin ? holder : nullptr;
    }
    const xcb_window_t focused = X11KeyboardFocus::focusedTopLevel(*m_xcb);
    if (focused == XCB_WINDOW_NONE)
        return nullptr;
    std::vector<QWidget*> pins;
    std::vector<xcb_window_t> windows;
    for (QWidget* shown : m_order.ordered()) {
        if (m_order.level(shown) == WindowLevel::pin && shown->isVisible() && shown->testAttribute(Qt::WA_WState_Created)) {
            pins.push_back(shown);
            windows.push_back(xcb_window_t(shown->winId()));
        }
    }
    const std::vector<xcb_window_t> tops = m_xcb->topLevelsOf(windows);
    for (size_t i = 0; i < pins.size(); ++i)
        if (tops[i] == focused)
            return pins[i];
    return nullptr;
}

void X11WindowActivation::activate(QWidget* window)
{
    if (!window)
        return;
    // Asked a moment ago, and the focus has not moved since: it is on its way. After a while
    // the request is made again: the server ignores one whose time is older than the last
    // focus change, and a click must then still bring the keyboard.
    if (m_activating == window && window->isVisible() && m_activationAge.isValid()
        && std::chrono::milliseconds(m_activationAge.elapsed()) < activationGrace)
        return;
    m_order.raised(window);
    m_restack.restack(window);
    m_activating = window;
    m_activationAge.start();
    if (QWindow* handle = window->windowHandle())
        connect(handle, &QWindow::visibleChanged, this, &X11WindowActivation::forgetActivation, Qt::UniqueConnection);
    // Qt sets the input focus itself for a window that bypasses the window manager. For any
    // other it asks as the program (_NET_ACTIVE_WINDOW, source 1): a window manager may refuse
    // that by its focus-stealing rules, and ignores it while it records the window as active
    // with the focus elsewhere (left on the root by an override-redirect window of ours that
    // had it). The server's word decides instead, with the time of the user's last press on a
    // window of ours; Qt asks only where that gave nothing (a window not yet mapped, which it
    // activates once it is), as the program, under the manager's rules.
    if (!giveKeyboard(window))
        window->activateWindow();
}

bool X11WindowActivation::giveKeyboard(QWidget* window)
{
    xcb_connection_t* qt = XcbConnection::qtConnection();
    if (!qt || !m_xcb || window->windowFlags().testFlag(Qt::BypassWindowManagerHint)
        || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    // Qt's requests first (the window shown, a dialog that had the keyboard hidden): the focus
    // read next is where they left it.
    XcbConnection::sync(qt);
    const uint32_t userTime = m_userActs->latest();
    const X11KeyboardFocus::Given given = X11KeyboardFocus::give(*m_xcb, uint32_t(window->winId()), userTime);
    // The window manager gave it the keyboard at the user's click, and may have left it covered
    // (KWin raises no pin at a click, nor at a restack request): asked to activate it for that
    // act, every manager raises it.
    if (given == X11KeyboardFocus::Given::already && userTime != 0 && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        X11KeyboardFocus::askToActivate(*m_xcb, uint32_t(window->winId()), userTime);
    return given != X11KeyboardFocus::Given::refused;
}

void X11WindowActivation::forgetActivation()
{
    m_activating = nullptr;
}

} // namespace vorlith
