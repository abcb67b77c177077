#include "platform/x11/X11FloatingWindows.h"

#include "platform/ScreenPixels.h"
#include "platform/x11/X11AttentionWithdrawal.h"
#include "platform/x11/X11CompositorWatch.h"
#include "platform/x11/X11InputShape.h"
#include "platform/x11/X11KeyboardFocus.h"
#include "platform/x11/X11KeyboardMoves.h"
#include "platform/x11/X11MapExposeFilter.h"
#include "platform/x11/X11MapWithoutFocus.h"
#include "platform/x11/X11RestackPolicy.h"
#include "platform/x11/X11SatelliteConcealment.h"
#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/X11StackedWindows.h"
#include "platform/x11/X11StackingObserver.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/X11WindowsInFront.h"
#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbEventWatch.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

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
            &X11WindowLevels::bypassesWindowManager);
    m_restack = std::make_unique<X11RestackPolicy>(m_order, m_xcb.get(), *m_satellites, m_observer.get());
    m_activation = std::make_unique<X11WindowActivation>(m_order, *m_restack, m_xcb.get());
    if (qGuiApp) {
        if (XcbConnection::qtConnection()) {
            // Who has the keyboard is the server's word, read when its focus moves: Qt's record
            // of the active window follows late, and the keyboard went to another program after
            // a pin's save panel closed under xfwm4.
            m_keyboardMoves = std::make_unique<X11KeyboardMoves>([this] { m_inFront->noteKeyboard(); },
                                                                 [this] { followKeyboard(); });
            qGuiApp->installNativeEventFilter(m_keyboardMoves.get());
            m_exposeFilter = std::make_unique<X11MapExposeFilter>(&X11WindowLevels::bypassesWindowManager);
            qGuiApp->installNativeEventFilter(m_exposeFilter.get());
            m_focuslessMaps = std::make_unique<X11MapWithoutFocus>([this](QWidget* window) { m_hints.flagsChanged(window); });
            qGuiApp->installNativeEventFilter(m_focuslessMaps.get());
            m_attention = std::make_unique<X11AttentionWithdrawal>([this](uint32_t window) {
                const std::optional<WindowLevel> level = m_order.level(QWidget::find(WId(window)));
                return level && windowLevel::rank(*level) >= windowLevel::rank(WindowLevel::pin)
                    && !windowLevel::bypassesWindowManager(*level);
            });
            qGuiApp->installNativeEventFilter(m_attention.get());
            m_concealment = std::make_unique<X11SatelliteConcealment>(*m_satellites);
            qGuiApp->installNativeEventFilter(m_concealment.get());
        }
    }
    m_inFront = std::make_unique<X11WindowsInFront>(m_order, m_levels, m_xcb.get(), m_concealment.get(), *m_activation);
}

X11FloatingWindows::~X11FloatingWindows()
{
    QAbstractNativeEventFilter* filters[] = {m_exposeFilter.get(), m_focuslessMaps.get(), m_attention.get(),
                                             m_concealment.get(), m_keyboardMoves.get()};
    for (QAbstractNativeEventFilter* filter : filters)
        if (filter && qGuiApp)
            qGuiApp->removeNativeEventFilter(filter);
    m_watch.reset();
}

void X11FloatingWindows::place(QWidget* window, WindowLevel level, bool takesFocus)
{
    m_levels.place(window, level, takesFocus);
}

void X11FloatingWindows::placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level)
{
    m_levels.placeDialog(dialog, parent, level);
    const std::optional<WindowLevel> placed = m_order.level(dialog);
    if (!m_concealment || !placed)
        return;
    m_concealment->placeDialog(dialog, *placed);
    m_inFront->placeDialog(dialog, *placed);
}

void X11FloatingWindows::setLevel(QWidget* window, WindowLevel level)
{
    m_levels.setLevel(window, level);
}

void X11FloatingWindows::show(QWidget* window)
{
    if (!window)
        return;
    const bool takesKeyboard = m_activation->takesKeyboardAtShow(window);
    map(window, !takesKeyboard);
    raise(window);
    if (takesKeyboard)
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
    m_inFront->bringInFront(window, asked);
    map(window, !asked);
    if (asked)
        activate(window); // raised with it
    else
        raise(window);
}

void X11FloatingWindows::map(QWidget* window, bool withoutKeyboard)
{
    if (withoutKeyboard && m_focuslessMaps)
        m_focuslessMaps->show(window);
    else
        window->show();
    m_hints.shown(window);
}

void X11FloatingWindows::followKeyboard()
{
    m_inFront->followKeyboard();
    if (m_xcb)
        m_activation->followKeyboard(m_inFront->keyboard().ours);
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
    X11InputShape::setClickThrough(window, clickThrough, m_hints);
}

void X11FloatingWindows::setInputRegion(QWidget* window, const std::optional<QRegion>& region)
{
    X11InputShape::setRegion(window, region);
}

void X11FloatingWindows::watchServer()
{
    m_xcb = XcbConnection::open();
    if (!m_xcb)
        return;
    m_compositor = std::make_unique<X11CompositorWatch>(*m_xcb, [this](bool running) { emit compositorChanged(running); });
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
    // Another window manager, or one that draws shadows now or no longer: pins draw their own
    // or hand them over again.
    if (stacking.supportChanged && hasCompositor())
        emit compositorChanged(true);
}

bool X11FloatingWindows::hasCompositor() const
{
    return m_compositor && m_compositor->running();
}

bool X11FloatingWindows::drawsShadows() const
{
    return hasCompositor() && m_observer && m_observer->windowManagerDrawsShadows();
}

void X11FloatingWindows::setShadow(QWidget* window, const QImage& shadow, int reach)
{
    m_hints.handShadow(window, shadow, reach);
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
    return m_xcb && X11StackedWindows::underPointer(owner, *m_satellites, m_xcb->root());
}

std::vector<QWidget*> X11FloatingWindows::frontToBack() const
{
    return m_xcb ? X11StackedWindows::frontToBack(m_xcb->root()) : std::vector<QWidget*>{};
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
    m_hints.setRole(window, role);
}

} // namespace vorlith
