#include "platform/x11/X11KeyboardGrab.h"

#include "platform/x11/XcbConnection.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <memory>

namespace vorlith {

X11KeyboardGrab::X11KeyboardGrab(QObject* parent) : QObject(parent)
{
    m_retry.setInterval(retryInterval);
    connect(&m_retry, &QTimer::timeout, this, &X11KeyboardGrab::settle);
}

X11KeyboardGrab::~X11KeyboardGrab()
{
    if (!m_holders.empty()) {
        m_holders.clear();
        settle();
    }
}

void X11KeyboardGrab::hold(QWidget* window)
{
    if (!window)
        return;
    // Held for it already: asking the server again would only wait for its answer. A grab that
    // one of our own windows took over meanwhile is settled when that window closes.
    if (m_grabbed == window && !m_holders.empty() && m_holders.back() == window)
        return;
    std::erase_if(m_holders, [window](const QPointer<QWidget>& each) { return !each || each == window; });
    if (m_holders.empty() && qApp)
        qApp->installEventFilter(this); // to see our other windows close, which may end our grab
    m_holders.emplace_back(window);
    connect(window, &QObject::destroyed, this, &X11KeyboardGrab::settle, Qt::UniqueConnection);
    settle();
}

void X11KeyboardGrab::release(QWidget* window)
{
    std::erase_if(m_holders, [window](const QPointer<QWidget>& each) { return !each || each == window; });
    if (window)
        disconnect(window, &QObject::destroyed, this, &X11KeyboardGrab::settle);
    settle();
}

bool X11KeyboardGrab::isHolder(const QWidget* window) const
{
    return std::any_of(m_holders.begin(), m_holders.end(),
                       [window](const QPointer<QWidget>& each) { return each == window; });
}

QWidget* X11KeyboardGrab::strayKeyTarget(const QWidget* receiver) const
{
    if (!m_grabbed || !m_grabbed->isVisible())
        return nullptr;
    const QWidget* window = receiver->window();
    const Qt::WindowType kind = window->windowType();
    if (window == m_grabbed || isHolder(window) || kind == Qt::Dialog || kind == Qt::Popup || kind == Qt::ToolTip)
        return nullptr;
    return m_grabbed->focusWidget() ? m_grabbed->focusWidget() : m_grabbed.data();
}

bool X11KeyboardGrab::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A key Qt hands to another ordinary window of ours (a pin) goes to the holder: the window
    // manager may give that window the input focus while the holder has the grab (KWin, busy,
    // carried out the activation of a clicked pin after a capture's overlay had taken the
    // keyboard, and Escape never reached the capture). Our dialogs and menus keep their keys.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
        if (QWidget* target = strayKeyTarget(static_cast<QWidget*>(watched))) {
            const std::unique_ptr<QEvent> copy(event->clone());
            QCoreApplication::sendEvent(target, copy.get());
            return true;
        }
    }
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A top-level of ours that closes may have taken the grab for itself: Qt's popups
        // grab and ungrab, and so does a dialog's own window service.
        const bool windowGone = type == QEvent::Hide && widget->isWindow();
        // After the event: a shown window is mapped by then, a closed one has let go.
        if (isHolder(widget) || windowGone)
            QTimer::singleShot(0, this, &X11KeyboardGrab::settle);
    }
    return QObject::eventFilter(watched, event);
}

QWidget* X11KeyboardGrab::holder() const
{
    for (auto each = m_holders.rbegin(); each != m_holders.rend(); ++each)
        if (*each && (*each)->isVisible())
            return *each;
    return nullptr;
}

void X11KeyboardGrab::settle()
{
    std::erase_if(m_holders, [](const QPointer<QWidget>& each) { return !each; });
    QWidget* wanted = holder();
    if (m_holders.empty() && qApp)
        qApp->removeEventFilter(this);
    if (!wanted) {
        m_retry.stop();
        ungrab();
        return;
    }
    if (grabFor(wanted)) {
        m_grabbed = wanted;
        m_retry.stop();
    } else {
        m_grabbed = nullptr;
        m_retry.start();
    }
}

bool X11KeyboardGrab::grabFor(QWidget* window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created))
        return false;
    // Every key is reported to the grabbing window (owner_events false); Qt passes it on to
    // whichever of our windows has its focus. Grabbing again while we hold the grab only moves it.
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c,
        xcb_grab_keyboard(c, 0, xcb_window_t(window->winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC),
        nullptr));
    // AlreadyGrabbed: another client (the hot key's own grab while its key is down);
    // NotViewable: not mapped yet. Both pass; the retry comes back.
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void X11KeyboardGrab::ungrab()
{
    const bool held = m_grabbed != nullptr;
    m_grabbed = nullptr;
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!held || !c)
        return;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

} // namespace vorlith
