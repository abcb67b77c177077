#pragma once

#include "platform/FloatingWindows.h"
#include "platform/WindowStackOrder.h"
#include "platform/x11/X11KeyboardGrab.h"
#include "platform/x11/X11StackingObserver.h"
#include "platform/x11/X11WindowHints.h"
#include "platform/x11/X11WindowLevels.h"
#include "platform/x11/X11WindowsInFront.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace vorlith {

class XcbConnection;
class X11AttentionWithdrawal;
class X11CompositorWatch;
class X11KeyboardMoves;
class X11MapExposeFilter;
class X11MapWithoutFocus;
class X11RestackPolicy;
class X11SatelliteConcealment;
class X11SatelliteStack;
class X11WindowActivation;
class XcbEventWatch;

// Floating windows on X11. Levels at and above the capture overlays are override-redirect
// (no window manager stacks a managed window above an override-redirect one), lower ones ask
// the window manager for _NET_WM_STATE_ABOVE through Qt's stay-on-top hint (X11WindowLevels).
// A window shown or raised puts ours in their order (X11RestackPolicy): those that bypass the
// window manager, and ordinary windows, are raised; pins and their dialogs, which a window
// manager keeps above in a layer of its own, are put in order among themselves without a raise
// (X11ManagedStacking).
//
// A private connection watches the compositor (X11CompositorWatch) and the root's children,
// read by X11StackingObserver: while a placed window of ours bypasses the window manager,
// another program's window that is mapped or restacked makes us raise ours again, in their own
// order (nothing else would keep an always-on-top window or a notification below the overlays,
// and a save panel above them: X11RestackPolicy::keepAbove), and a frame the window manager
// restacks makes its satellites follow (X11SatelliteStack). The keyboard is held for our
// windows by X11KeyboardGrab, and given to a window activated by X11WindowActivation. The
// exposures of mapping a window that bypasses the window manager are left out
// (X11MapExposeFilter): Qt exposes the whole window itself.
class X11FloatingWindows final : public FloatingWindows {
    Q_OBJECT
public:
    explicit X11FloatingWindows(QObject* parent = nullptr);
    ~X11FloatingWindows() override;

    void place(QWidget* window, WindowLevel level, bool takesFocus) override;
    void placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level) override;
    void setLevel(QWidget* window, WindowLevel level) override;
    void show(QWidget* window) override;
    void showAsked(QWidget* window) override;
    void showUnasked(QWidget* window) override;
    void raise(QWidget* window) override;
    void setClickThrough(QWidget* window, bool clickThrough) override;
    void setInputRegion(QWidget* window, const std::optional<QRegion>& region) override;
    void activate(QWidget* window) override;
    void setPixelGeometry(QWidget* window, const QRect& pixels) override;
    void holdKeyboard(QWidget* window) override;
    void releaseKeyboard(QWidget* window) override;
    QWidget* keyboardGrabWindow() const override { return m_keyboard.grabWindow(); }
    QWidget* keyboardHolder() const override;
    bool hasKeyboard(QWidget* window) const override;
    QWidget* keyboardWindow() const override;
    void attachSatellite(QWidget* window, QWidget* owner) override;
    void restackSatellites(QWidget* owner) override;
    bool underPointer(QWidget* owner) const override;
    std::vector<QWidget*> frontToBack() const override;
    void flush() override;
    void keepOnAllDesktops(QWidget* window) override;
    void setRole(QWidget* window, const QString& role) override;
    bool hasCompositor() const override;
    bool reducesMotion() const override { return false; }
    bool drawsShadows() const override;
    void setShadow(QWidget* window, const QImage& shadow, int reach) override;

private:
    // Opens the private connection: the compositor and the root's children.
    void watchServer();
    // Shows an ordinary window in front of the pins (X11WindowsInFront), given the keyboard when
    // the user `asked` for it.
    void showInFront(QWidget* window, bool asked);
    // The server's input focus moved into or out of a window of ours (X11KeyboardMoves): where
    // it is now is read at once, and our windows follow it once per turn of the event loop.
    void readKeyboard();
    void followKeyboard();
    // Where the server's input focus is now.
    X11WindowsInFront::Keyboard keyboardNow() const;
    void readEvent(const xcb_generic_event_t& event);
    // After each batch of events: once, however many asked for it.
    void actOnEvents();
    bool bypassesWindowManager(uint32_t window) const;
    // A ConfigureNotify of one of our windows said where it stands (the root's pixels), or only
    // where it stands in a window manager's frame (no place).
    void reportPlace(uint32_t window, std::optional<QPoint> pixels);

    WindowStackOrder m_order;
    X11WindowHints m_hints;
    X11WindowLevels m_levels{m_order, m_hints};
    std::unique_ptr<XcbConnection> m_xcb;
    // Events that came while a reply was awaited on the private connection wait in xcb's queue,
    // and the socket does not announce them again: the watch reads them before the loop sleeps,
    // or a frame the window manager raised meanwhile would leave its satellites behind.
    std::unique_ptr<XcbEventWatch> m_watch;
    std::unique_ptr<X11CompositorWatch> m_compositor;
    // What the batch being read asks for.
    X11StackingObserver::Changes m_stacking;
    X11KeyboardGrab m_keyboard;
    std::unique_ptr<X11MapExposeFilter> m_exposeFilter;
    std::unique_ptr<X11MapWithoutFocus> m_focuslessMaps;
    std::unique_ptr<X11AttentionWithdrawal> m_attention;
    // The window manager draws the shadows handed to it (X11ManagerShadows::supported): read
    // when the compositor is first read and each time it starts or stops.
    bool m_managerDrawsShadows = false;
    std::unique_ptr<X11SatelliteStack> m_satellites;
    std::unique_ptr<X11StackingObserver> m_observer;
    std::unique_ptr<X11RestackPolicy> m_restack;
    std::unique_ptr<X11WindowActivation> m_activation;
    std::unique_ptr<X11SatelliteConcealment> m_concealment;
    std::unique_ptr<X11WindowsInFront> m_inFront;
    std::unique_ptr<X11KeyboardMoves> m_keyboardMoves;
    // Our window with the keyboard as the server had it when it was last read.
    QPointer<QWidget> m_keyboardWindow;
};

} // namespace vorlith
