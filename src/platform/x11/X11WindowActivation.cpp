#include "platform/x11/X11WindowActivation.h"

#include "platform/WindowStackOrder.h"
#include "platform/x11/X11KeyboardFocus.h"
#include "platform/x11/X11RestackPolicy.h"
#include "platform/x11/X11UserActTime.h"
#include "platform/x11/XcbConnection.h"

#include <QApplication>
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
    // As the server has it: Qt's record of the active window lags the server's on a loaded
    // machine, and a new pin took the keyboard from the program the user had just turned to.
    QWidget* holder = keyboardWindow();
    return holder && holder != window && m_order.level(holder) == WindowLevel::pin;
}

QWidget* X11WindowActivation::keyboardWindow(uint32_t* focused) const
{
    if (focused)
        *focused = XCB_WINDOW_NONE;
    if (!m_xcb)
        return nullptr;
    xcb_connection_t* c = m_xcb->get();
    XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || X11KeyboardFocus::isNowhere(*m_xcb, focus->focus))
        return nullptr;
    if (focused)
        *focused = focus->focus;
    // Window managers give the focus to the client window itself, which Qt knows.
    if (QWidget* found = QWidget::find(WId(focus->focus)); found && found->window()->isVisible())
        return found->window();
    // Else it is in a frame, or a window within one: the top-level of ours standing in it.
    std::vector<QWidget*> shown;
    std::vector<xcb_window_t> windows{focus->focus};
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->testAttribute(Qt::WA_WState_Created)
            && !widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            shown.push_back(widget);
            windows.push_back(xcb_window_t(widget->winId()));
        }
    }
    const std::vector<xcb_window_t> tops = m_xcb->topLevelsOf(windows);
    for (size_t i = 0; i < shown.size(); ++i)
        if (tops[i + 1] != XCB_WINDOW_NONE && tops[i + 1] == tops[0])
            return shown[i];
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
    ++m_activations;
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

void X11WindowActivation::giveBack(uint32_t window)
{
    if (!m_xcb || window == XCB_WINDOW_NONE)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, window, activations = m_activations] {
            xcb_connection_t* qt = XcbConnection::qtConnection();
            if (!qt || activations != m_activations)
                return;
            // Qt's unmap first: the focus read next is where the window's going left it.
            XcbConnection::sync(qt);
            X11KeyboardFocus::give(*m_xcb, window, m_userActs->latest());
        },
        Qt::QueuedConnection);
}

void X11WindowActivation::forgetActivation()
{
    m_activating = nullptr;
}

} // namespace vorlith
