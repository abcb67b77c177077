#include "platform/x11/X11FloatingWindows.h"

#include "platform/ScreenPixels.h"
#include "platform/x11/X11AttentionWithdrawal.h"
#include "platform/x11/X11CompositorWatch.h"
#include "platform/x11/X11KeyboardFocus.h"
#include "platform/x11/X11KeyboardMoves.h"
#include "platform/x11/X11MapExposeFilter.h"
#include "platform/x11/X11ManagerShadows.h"
#include "platform/x11/X11MapWithoutFocus.h"
#include "platform/x11/X11RestackPolicy.h"
#include "platform/x11/X11SatelliteConcealment.h"
#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/X11StackingObserver.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/X11WindowsInFront.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventWatch.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <xcb/xfixes.h>

#include <cmath>
#include <utility>

namespace vorlith {

X11FloatingWindows::X11FloatingWindows(QObject* parent) : FloatingWindows(parent)
{
    watchServer();
    m_satellites = std::make_unique<X11SatelliteStack>(m_xcb ? m_xcb->root() : uint32_t(XCB_WINDOW_NONE));
    m_satellites->onFollowed = [this] { emit satelliteOwnersRestacked(); };
    if (m_xcb)
        m_observer = std::make_unique<X11StackingObserver>(
            *m_xcb, *m_satellites, [this](uint32_t window, std::optional<QPoint> pixels) { reportPlace(window, pixels); },
            [this](uint32_t window) { return bypassesWindowManager(window); });
    m_restack = std::make_unique<X11RestackPolicy>(m_order, m_xcb.get(), *m_satellites, m_observer.get());
    m_activation = std::make_unique<X11WindowActivation>(m_order, *m_restack, m_xcb.get());
    if (qGuiApp) {
        if (XcbConnection::qtConnection()) {
            // Who has the keyboard is the server's word, read when its focus moves: Qt's record
            // of the active window follows late, and the keyboard went to another program after
            // a pin's save panel closed under xfwm4.
            m_keyboardMoves = std::make_unique<X11KeyboardMoves>([this] { readKeyboard(); }, [this] { followKeyboard(); });
            qGuiApp->installNativeEventFilter(m_keyboardMoves.get());
            m_exposeFilter = std::make_unique<X11MapExposeFilter>(
                [this](uint32_t window) { return bypassesWindowManager(window); });
            qGuiApp->installNativeEventFilter(m_exposeFilter.get());
            m_focuslessMaps = std::make_unique<X11MapWithoutFocus>([this](QWidget* window) { m_hints.flagsChanged(window); });
            qGuiApp->installNativeEventFilter(m_focuslessMaps.get());
            m_attention = std::make_unique<X11AttentionWithdrawal>();
            qGuiApp->installNativeEventFilter(m_attention.get());
            m_concealment = std::make_unique<X11SatelliteConcealment>(*m_satellites);
            qGuiApp->installNativeEventFilter(m_concealment.get());
        }
    }
    m_inFront = std::make_unique<X11WindowsInFront>(m_order, m_levels, m_xcb.get(), m_concealment.get(),
                                                    [this](uint32_t window) { m_activation->giveBack(window); });
}

X11FloatingWindows::~X11FloatingWindows()
{
    if (m_exposeFilter && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_exposeFilter.get());
    if (m_focuslessMaps && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_focuslessMaps.get());
    if (m_attention && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_attention.get());
    if (m_concealment && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_concealment.get());
    if (m_keyboardMoves && qGuiApp)
        qGuiApp->removeNativeEventFilter(m_keyboardMoves.get());
    m_watch.reset();
}

void X11FloatingWindows::place(QWidget* window, WindowLevel level, bool takesFocus)
{
    m_levels.place(window, level, takesFocus);
}

void X11FloatingWindows::placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level)
{
    m_levels.placeDialog(dialog, parent, level);
    // A managed dialog above the pins (an alert, the quit review) or among them that asks the
    // user something (a pin's save panel, its question whether to replace a file): the pins'
    // satellites, which bypass the window manager, would stand over it where the manager keeps
    // such windows on top of the ones it manages. Not a pin's toolbar, which is one of its own.
    const std::optional<WindowLevel> placed = m_order.level(dialog);
    if (!m_concealment || !placed || windowLevel::bypassesWindowManager(*placed))
        return;
    const int rank = windowLevel::rank(*placed);
    const int pinRank = windowLevel::rank(WindowLevel::pin);
    if (rank > pinRank || (rank == pinRank && qobject_cast<QDialog*>(dialog)))
        m_concealment->concealWhileShown(dialog);
    // An alert or the review that goes with the keyboard gives it back where it came from.
    if (rank > pinRank)
        m_inFront->returnKeyboard(dialog, keyboardNow());
}

void X11FloatingWindows::setLevel(QWidget* window, WindowLevel level)
{
    m_levels.setLevel(window, level);
}

void X11FloatingWindows::show(QWidget* window)
{
    if (!window)
        return;
    const bool takesOursKeyboard = !window->isVisible() && m_activation->takesKeyboardFromOurs(window);
    // One that takes the keyboard from ours is mapped taking input: a window manager slow to
    // map it leaves it to Qt to activate once mapped, which Qt refuses to a window that takes
    // none (i3 under load kept such a pin beneath the one that had the keyboard).
    if (m_focuslessMaps && !takesOursKeyboard)
        m_focuslessMaps->show(window);
    else
        window->show();
    m_hints.shown(window);
    if (QWidget* owner = m_satellites->ownerOf(window)) {
        m_satellites->restack(owner);
        return;
    }
    m_order.raised(window);
    m_restack->restack(window);
    if (takesOursKeyboard)
        activate(window);
}

void X11FloatingWindows::showAsked(QWidget* window)
{
    showInFront(window, true);
}

void X11FloatingWindows::showUnasked(QWidget* window)
{
    showInFront(window, false);
}

void X11FloatingWindows::showInFront(QWidget* window, bool asked)
{
    if (!window)
        return;
    // A minimised window counts as shown: shown and raised alone it would stay iconic.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // At the pins' level before it is mapped: the window manager reads its layer then.
    m_inFront->bringInFront(window, keyboardNow());
    // One nobody asked for is mapped with no user time and taking no input until the server
    // has it mapped (icewm gives every new window that takes input the keyboard).
    window->setAttribute(Qt::WA_ShowWithoutActivating, !asked);
    if (!asked && m_focuslessMaps)
        m_focuslessMaps->show(window);
    else
        window->show();
    m_hints.shown(window);
    if (asked) {
        activate(window); // raised with it
        return;
    }
    m_order.raised(window);
    m_restack->restack(window);
}

X11WindowsInFront::Keyboard X11FloatingWindows::keyboardNow() const
{
    if (!m_xcb)
        return {};
    X11WindowsInFront::Keyboard keyboard;
    keyboard.ours = m_activation->keyboardWindow(&keyboard.focus);
    keyboard.topLevel = keyboard.focus != XCB_WINDOW_NONE ? m_xcb->topLevelOf(keyboard.focus) : uint32_t(XCB_WINDOW_NONE);
    return keyboard;
}

void X11FloatingWindows::readKeyboard()
{
    if (m_xcb)
        m_inFront->noteKeyboard(keyboardNow());
}

void X11FloatingWindows::followKeyboard()
{
    if (!m_xcb)
        return;
    m_inFront->followKeyboard();
    QWidget* focused = m_inFront->keyboard().ours;
    if (focused != m_keyboardWindow)
        m_activation->forgetActivation();
    m_keyboardWindow = focused;
    m_restack->raiseKeyboardWindow(focused);
}

void X11FloatingWindows::raise(QWidget* window)
{
    if (!window)
        return;
    if (QWidget* owner = m_satellites->ownerOf(window)) {
        m_satellites->restack(owner);
        return;
    }
    m_order.raised(window);
    m_restack->restack(window);
}

void X11FloatingWindows::activate(QWidget* window)
{
    m_activation->activate(window);
}

void X11FloatingWindows::setPixelGeometry(QWidget* window, const QRect& pixels)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!window || !c || pixels.isEmpty())
        return;
    // On Qt's connection, after its own requests for the window: its ConfigureNotify then
    // tells Qt the exact size, and no later request of Qt's overtakes ours.
    const uint32_t values[] = {uint32_t(pixels.x()), uint32_t(pixels.y()), uint32_t(pixels.width()),
                               uint32_t(pixels.height())};
    xcb_configure_window(c, xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

void X11FloatingWindows::holdKeyboard(QWidget* window)
{
    m_keyboard.hold(window);
}

void X11FloatingWindows::releaseKeyboard(QWidget* window)
{
    m_keyboard.release(window);
}

QWidget* X11FloatingWindows::keyboardHolder() const
{
    return m_keyboard.holder();
}

bool X11FloatingWindows::hasKeyboard(QWidget* window) const
{
    // Without a window system of our own nothing has the keyboard.
    if (!window || !window->testAttribute(Qt::WA_WState_Created) || !m_xcb)
        return false;
    return X11KeyboardFocus::isIn(*m_xcb, uint32_t(window->winId()));
}

QWidget* X11FloatingWindows::keyboardWindow() const
{
    return m_activation->keyboardWindow();
}

void X11FloatingWindows::setClickThrough(QWidget* window, bool clickThrough)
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
        m_hints.flagsChanged(window);
    }
    window->setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough);
    // Qt lets the clicks in again through an input shape of the window's size at this moment,
    // which stays when the window grows: a pin zoomed after a capture let the clicks on its new
    // part through to the window beneath. Without an input shape the window takes the pointer
    // wherever it is drawn, whatever size it takes later.
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!clickThrough && c && window->windowHandle()) {
        xcb_xfixes_set_window_shape_region(c, xcb_window_t(window->winId()), XCB_SHAPE_SK_INPUT, 0, 0,
                                           XCB_XFIXES_REGION_NONE);
        xcb_flush(c);
    }
}

void X11FloatingWindows::setInputRegion(QWidget* window, const std::optional<QRegion>& region)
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

void X11FloatingWindows::watchServer()
{
    m_xcb = XcbConnection::open();
    if (!m_xcb)
        return;
    m_compositor = std::make_unique<X11CompositorWatch>(*m_xcb, [this](bool running) {
        m_managerDrawsShadows = X11ManagerShadows::supported(*m_xcb);
        emit compositorChanged(running);
    });
    m_managerDrawsShadows = X11ManagerShadows::supported(*m_xcb);
    // Other programs' top-levels as they are mapped and restacked (event masks are per client,
    // so this takes nothing from anyone).
    xcb_connection_t* c = m_xcb->get();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_xcb->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    m_watch = std::make_unique<XcbEventWatch>(
        c, [this](const xcb_generic_event_t& event) { readEvent(event); }, [this] { actOnEvents(); });
}

void X11FloatingWindows::readEvent(const xcb_generic_event_t& event)
{
    if (m_compositor && m_compositor->read(event))
        return;
    if (m_observer)
        m_observer->read(&event, m_stacking);
}

void X11FloatingWindows::actOnEvents()
{
    const X11StackingObserver::Changes stacking = std::exchange(m_stacking, {});
    if (m_compositor)
        m_compositor->afterEvents();
    if (stacking.foreignRestack)
        m_restack->keepAbove();
    if (stacking.ownerRestacked)
        m_satellites->follow();
}

bool X11FloatingWindows::hasCompositor() const
{
    return m_compositor && m_compositor->running();
}

bool X11FloatingWindows::drawsShadows() const
{
    return hasCompositor() && m_managerDrawsShadows;
}

void X11FloatingWindows::setShadow(QWidget* window, const QImage& shadow, int reach)
{
    m_hints.handShadow(window, shadow, reach);
}

bool X11FloatingWindows::bypassesWindowManager(uint32_t window) const
{
    for (QWindow* each : QGuiApplication::topLevelWindows())
        if (each->handle() && each->winId() == WId(window))
            return each->flags().testFlag(Qt::BypassWindowManagerHint);
    return false;
}

// --- Satellites ---

void X11FloatingWindows::attachSatellite(QWidget* window, QWidget* owner)
{
    Q_ASSERT(window && window->isWindow() && owner);
    if (!window || !owner)
        return;
    m_satellites->attach(window, owner);
    m_hints.dropCompositorShadow(window);
    m_hints.keepOpaque(window);
}

void X11FloatingWindows::restackSatellites(QWidget* owner)
{
    m_satellites->restack(owner);
}

bool X11FloatingWindows::underPointer(QWidget* owner) const
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c || !m_xcb || !owner || !owner->isVisible() || !owner->testAttribute(Qt::WA_WState_Created))
        return false;
    // The root's child that takes the pointer: the server looks past windows whose input
    // region leaves the point out (a click-through ring or badge).
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_xcb->root()), nullptr));
    if (!pointer || !pointer->same_screen || pointer->child == XCB_WINDOW_NONE)
        return false;
    return m_satellites->isVisibleSatelliteOf(owner, pointer->child)
        || XcbConnection::topLevelOf(c, uint32_t(owner->winId())) == pointer->child;
}

std::vector<QWidget*> X11FloatingWindows::frontToBack() const
{
    std::vector<QWidget*> result;
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!c || !m_xcb)
        return result;
    // A managed window stands where its frame stands; every walk up to the root at once.
    std::vector<QWidget*> widgets;
    std::vector<xcb_window_t> natives;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->testAttribute(Qt::WA_WState_Created)) {
            widgets.push_back(widget);
            natives.push_back(xcb_window_t(widget->winId()));
        }
    const std::vector<xcb_window_t> tops = XcbConnection::topLevelsOf(c, natives);
    QHash<uint32_t, QWidget*> byTopLevel;
    for (size_t i = 0; i < widgets.size(); ++i)
        if (tops[i] != XCB_WINDOW_NONE)
            byTopLevel.insert(tops[i], widgets[i]);
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_xcb->root()), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) // top first
        if (QWidget* widget = byTopLevel.value(children[i]))
            result.push_back(widget);
    return result;
}

void X11FloatingWindows::reportPlace(uint32_t window, std::optional<QPoint> pixels)
{
    // Windows that bypass the window manager stand exactly where we put them.
    QWidget* widget = QWidget::find(WId(window));
    if (!widget || !widget->isWindow() || widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        return;
    // Only its place in its frame: Qt asks the server where the window stands as it handles
    // the event. Reported when that changes what Qt holds, which is the place asked for last
    // while the request is on its way.
    const std::optional<QPoint> topLeft = pixels ? screenPixels::toLogical(*pixels) : std::nullopt;
    if (pixels && !topLeft)
        return;
    const QPoint held = widget->geometry().topLeft();
    // After Qt has handled the event itself (its window system events are sent before what is
    // queued): whoever hears it may move the window again.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(widget), topLeft, held] {
            if (!target)
                return;
            if (topLeft)
                emit windowReported(target, *topLeft);
            else if (const QPoint now = target->geometry().topLeft(); now != held)
                emit windowReported(target, now);
        },
        Qt::QueuedConnection);
}

void X11FloatingWindows::flush()
{
    // A round trip on Qt's connection: Qt's own sync would also run the event loop (queued
    // calls, timers, a socket's request) inside whatever asked to flush.
    if (xcb_connection_t* c = XcbConnection::qtConnection())
        XcbConnection::sync(c);
}

void X11FloatingWindows::keepOnAllDesktops(QWidget* window)
{
    m_hints.keepOnAllDesktops(window);
}

void X11FloatingWindows::setRole(QWidget* window, const QString& role)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    if (!window || !c)
        return;
    const QByteArray bytes = role.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XcbConnection::internAtom(c, "WM_WINDOW_ROLE"),
                        XCB_ATOM_STRING, 8, uint32_t(bytes.size()), bytes.constData());
    xcb_flush(c);
}

} // namespace vorlith
