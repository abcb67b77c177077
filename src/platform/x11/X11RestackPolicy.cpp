#include "platform/x11/X11RestackPolicy.h"

#include "platform/WindowStackOrder.h"
#include "platform/x11/X11ManagedStacking.h"
#include "platform/x11/X11SatelliteStack.h"
#include "platform/x11/X11StackingObserver.h"
#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>
#include <QHash>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace vorlith {

X11RestackPolicy::X11RestackPolicy(WindowStackOrder& order, XcbConnection* xcb, X11SatelliteStack& satellites,
                                   X11StackingObserver* observer, QObject* parent)
    : QObject(parent), m_order(order), m_xcb(xcb), m_satellites(satellites), m_observer(observer)
{
}

void X11RestackPolicy::restack(QWidget* subject)
{
    // Bottom first: each raise puts the window on top of everything raised before it. Ordinary
    // windows (settings, About) are left where the user put them, unless one is the window
    // being shown or raised.
    std::vector<QWidget*> raised;
    for (QWidget* window : m_order.ordered()) {
        if (!window->isVisible())
            continue;
        if (window != subject && m_order.level(window) == WindowLevel::normal)
            continue;
        raised.push_back(window);
    }
    // Raising windows that already stand so is not free: the window manager restacks their
    // frames above their satellites until these follow, and the pointer crosses our windows
    // meanwhile, which their owners may answer with another restack.
    if (raisedLast(raised) && m_observer && m_observer->standsAsWanted(raised))
        return;
    m_lastRaised.assign(raised.begin(), raised.end());
    const std::vector<QWidget*> ordered = orderKeptAbove(raised);
    for (QWidget* window : raised)
        if (std::find(ordered.begin(), ordered.end(), window) == ordered.end())
            window->raise();
    // The satellites of the owners just raised; the window manager may restack the owners'
    // frames later, which the root's events report.
    m_satellites.restackAll();
}

bool X11RestackPolicy::raisedLast(const std::vector<QWidget*>& raised) const
{
    return std::equal(raised.begin(), raised.end(), m_lastRaised.begin(), m_lastRaised.end(),
                      [](QWidget* window, const QPointer<QWidget>& last) { return window == last.data(); });
}

std::vector<QWidget*> X11RestackPolicy::orderKeptAbove(const std::vector<QWidget*>& raised)
{
    // Pins and their dialogs: a window manager keeps them above other windows in a layer of
    // its own, and reads a raise of one that has not the keyboard as a call for attention.
    std::vector<QWidget*> kept;
    for (QWidget* window : raised) {
        const Qt::WindowFlags flags = window->windowFlags();
        if (flags.testFlag(Qt::WindowStaysOnTopHint) && !flags.testFlag(Qt::BypassWindowManagerHint)
            && window->testAttribute(Qt::WA_WState_Created))
            kept.push_back(window);
    }
    if (kept.empty() || !m_xcb)
        return {};
    const bool restacks = m_observer ? m_observer->windowManagerRestacks() : X11ManagedStacking::available(*m_xcb);
    std::vector<uint32_t> windows;
    for (QWidget* window : kept)
        windows.push_back(uint32_t(window->winId()));
    const bool ordered = X11ManagedStacking::order(
        *m_xcb, windows, m_satellites.rootChildren(),
        restacks ? X11ManagedStacking::Request::restack : X11ManagedStacking::Request::configure);
    return ordered ? kept : std::vector<QWidget*>{};
}

void X11RestackPolicy::keepAbove()
{
    // Once per turn of the event loop, however many windows moved.
    if (m_keepAboveQueued)
        return;
    m_keepAboveQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_keepAboveQueued = false;
        raiseAboveOthers();
    });
}

void X11RestackPolicy::raiseAboveOthers()
{
    const std::vector<QWidget*> placed = m_order.ordered();
    const bool overlaysUp = std::any_of(placed.begin(), placed.end(), [this](QWidget* window) {
        const std::optional<WindowLevel> level = m_order.level(window);
        return window->isVisible() && level && windowLevel::bypassesWindowManager(*level);
    });
    if (!overlaysUp || !m_xcb)
        return;
    // Every visible window of ours that bypasses the window manager (the placed ones, and those
    // that stand above them by their own flags: a save panel, its popups) is raised in the order
    // they stand in now, bottom first: all of them end above the other programs' windows and
    // keep their order among themselves. Their own ConfigureNotify is ours and is ignored.
    xcb_connection_t* c = m_xcb->get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, m_xcb->root()), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QHash<WId, QWindow*> ours;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && window->isVisible()
            && (window->flags().testFlag(Qt::BypassWindowManagerHint) || window->type() == Qt::Popup
                || window->type() == Qt::ToolTip))
            ours.insert(window->winId(), window);
    for (int i = 0; i < count; ++i) // bottom to top
        if (QWindow* window = ours.value(WId(children[i])))
            window->raise();
}

void X11RestackPolicy::raiseKeyboardWindow(QWidget* window)
{
    // A window manager that activated it at our request, or at a click, may have left it
    // beneath others (KWin and xfwm4 left a clicked pin covered, xfwm4 the quit review beneath
    // pins). It is the one the user wants in front: ordered again, ours raise it.
    if (!window || !window->isWindow() || !window->isVisible() || !m_order.contains(window))
        return;
    const Qt::WindowFlags flags = window->windowFlags();
    if (!flags.testFlag(Qt::WindowStaysOnTopHint) || flags.testFlag(Qt::BypassWindowManagerHint))
        return;
    m_order.raised(window);
    restack(window);
}

} // namespace vorlith
