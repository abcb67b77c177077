#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace vorlith {

class WindowStackOrder;
class XcbConnection;
class X11SatelliteStack;
class X11StackingObserver;

// How our windows are put in their order (WindowStackOrder), bottom first. Those that bypass the
// window manager, and ordinary windows, are raised, so each ends directly above the one before
// it. Pins and their dialogs, which a window manager keeps above in a layer of its own, are put
// in order among themselves without being raised (X11ManagedStacking): asked as a pager asks
// where the window manager takes _NET_RESTACK_WINDOW, elsewhere as ICCCM has a client ask for a
// restack of its framed window; only where it takes no such request and none of them stands in
// a frame (no window manager runs, or it has not framed them yet) are they raised. The window
// with the keyboard is raised itself. The satellites follow their owners.
//
// While a placed window of ours bypasses the window manager, another program's window that is
// mapped or restacked makes every visible window of ours that bypasses it rise again, in their
// own order (keepAbove).
class X11RestackPolicy final : public QObject {
public:
    // `xcb` (the private connection) and `observer` may be null: nothing is asked of a window
    // manager then.
    X11RestackPolicy(WindowStackOrder& order, XcbConnection* xcb, X11SatelliteStack& satellites,
                     X11StackingObserver* observer, QObject* parent = nullptr);

    // Puts our visible windows in their order; `subject`, the window being shown, raised or
    // activated, is put in it even when it is an ordinary window.
    void restack(QWidget* subject);
    // Raises our windows that bypass the window manager above the others, on the next turn of
    // the event loop, once however often it is asked.
    void keepAbove();
    // `window`, ours, has the keyboard as the server has it: where a window manager keeps it
    // above others, ours are ordered again, which raises it.
    void raiseKeyboardWindow(QWidget* window);

private:
    // Puts those of `raised` (bottom first) that a window manager keeps above other windows in
    // their order without raising them (X11ManagedStacking); answers the ones it took, none
    // when no window manager takes such requests.
    std::vector<QWidget*> orderKeptAbove(const std::vector<QWidget*>& raised);
    void raiseAboveOthers();
    // Whether `raised` (bottom first) is what was raised last.
    bool raisedLast(const std::vector<QWidget*>& raised) const;

    WindowStackOrder& m_order;
    XcbConnection* m_xcb;
    X11SatelliteStack& m_satellites;
    X11StackingObserver* m_observer;
    // The windows last raised, bottom first. The window manager restacks managed windows when
    // it gets to our requests: until then the server shows an older order, which may look like
    // the one wanted now while a later raise of ours is still to come.
    std::vector<QPointer<QWidget>> m_lastRaised;
    bool m_keepAboveQueued = false;
};

} // namespace vorlith
