#pragma once

#include "platform/WindowLevel.h"

#include <QObject>
#include <QPoint>
#include <QRegion>

#include <optional>
#include <vector>

class QImage;
class QRect;
class QString;
class QWidget;

namespace vorlith {

// How our floating top-level windows (capture overlays, hint panels, toasts, the save panel,
// alerts, pins) are layered, shown and made to let clicks through, and whether translucent
// windows can be composited at all.
//
// Every window that floats is given its level here before it is first shown; after every
// `show` and `raise` our own top-levels are restacked in level order, so a toast shown under
// an overlay, or a pin raised over a toast, never stays where it landed. Windows that bypass
// the window manager stay above every other program's window, also one mapped or raised
// after them.
class FloatingWindows : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets the window's flags for its level: override-redirect at and above the capture
    // overlays, stay-on-top for pins. A window that does not take focus, or that a window
    // manager manages, is shown and raised without taking the keyboard from whatever has it;
    // `activate` gives it the keyboard. Call before the first show.
    virtual void place(QWidget* window, WindowLevel level, bool takesFocus) = 0;
    // A dialog of `parent` (the save panel of a pin, say): it stands directly above its
    // parent whatever the parent's level, and at least at `level`.
    virtual void placeDialog(QWidget* dialog, QWidget* parent, WindowLevel level) = 0;
    // Moves a placed window to another level below the capture overlays, shown or not, without
    // hiding it: a window that opened above the pins and then is an ordinary window again (the
    // window manager then stacks it among other programs' windows).
    virtual void setLevel(QWidget* window, WindowLevel level) = 0;
    // Shows a placed window (with the keyboard only as `place` says) and restacks.
    virtual void show(QWidget* window) = 0;
    // Shows one of our ordinary windows in front of every window of ours, the pins included:
    // one the user has just asked for (settings, About, the update window, the details of a pin
    // request) with the keyboard (`showAsked`), or one that asks the user something without
    // being asked for (a background check's find, a notice) without it (`showUnasked`): the
    // program the user types into keeps the keyboard under every window manager, and a click
    // gives it to the window. Either stands above the pins whenever it has the keyboard, and
    // from its show until the keyboard moves to another window (a pin clicked, another
    // program): from then on the window manager stacks it as any other, and a clicked pin may
    // stand over it. Shown again, it comes in front again. No pin's satellite is on the screen
    // while such a window stands above the pins. A minimised window is shown normal again.
    virtual void showAsked(QWidget* window) = 0;
    virtual void showUnasked(QWidget* window) = 0;
    // Brings a placed window to the front of its level and restacks.
    virtual void raise(QWidget* window) = 0;
    // Lets clicks pass through the window to whatever is below, or stops that. Takes effect
    // at once on a shown window and does not hide it.
    virtual void setClickThrough(QWidget* window, bool clickThrough) = 0;
    // Where a window that takes clicks takes the pointer: only inside `region` (its own logical
    // coordinates; empty: nowhere), and only where it is drawn too; none: wherever it is drawn.
    // What lands outside goes to the windows beneath, and nothing is drawn for it. Holds until the
    // native window is made again; call after `setClickThrough`, which resets it.
    virtual void setInputRegion(QWidget* window, const std::optional<QRegion>& region) = 0;
    // Gives the keyboard to a shown window that takes focus and brings it to the front of its
    // level. No window manager does this for an override-redirect window, and a click on one
    // does not move the focus: its owner asks here, after deciding that it may take input.
    virtual void activate(QWidget* window) = 0;
    // Puts the window on exactly these pixels of the window system's global space (as the
    // capture platform's display bounds). Logical geometry rounds at fractional scales (1366
    // pixels at 1.5 are 910.67 points), which would leave a seam or an overlap between two
    // monitors. For windows that bypass the window manager; call after the window is shown.
    virtual void setPixelGeometry(QWidget* window, const QRect& pixels) = 0;
    // While windows hold it, the keyboard is grabbed for the latest holder that is visible:
    // a window manager's shortcut (Alt+Tab) or a focus moved to another program's window then
    // cannot take Esc and typed text away. A grab that another client still holds (the hot
    // key that started a capture, until its key is up) is retried until it succeeds. A holder
    // that is hidden or destroyed passes the keyboard back to the one before it; with no
    // holder left the grab ends.
    virtual void holdKeyboard(QWidget* window) = 0;
    virtual void releaseKeyboard(QWidget* window) = 0;
    // The window the keyboard is grabbed for now; none while no grab is held (or retried).
    virtual QWidget* keyboardGrabWindow() const = 0;
    // The window the keyboard is held for: the latest visible holder, its grab in place or
    // still retried; none while no visible window holds it.
    virtual QWidget* keyboardHolder() const = 0;
    // The keyboard is in `window` (or the frame a window manager put around it) as the window
    // system has it now. Qt's own record follows the window system's events, and can lag behind
    // it by seconds on a loaded machine (xfwm4): a dialog answered by a key still counted as
    // not having had the keyboard.
    [[nodiscard]] virtual bool hasKeyboard(QWidget* window) const = 0;
    // Our top-level window that has the keyboard as the window system has it now (the same
    // reading as `hasKeyboard`); none while another program's window or no window has it.
    [[nodiscard]] virtual QWidget* keyboardWindow() const = 0;
    // Makes `window` a satellite of `owner` (a pin's ring, strip or resize panel beside its
    // image): it bypasses the window manager, is never focused, and stands directly above the
    // owner's window-manager frame, below the owner's dialogs. Satellites of one owner stand in
    // the order they were attached, bottom first. Showing or raising the owner or one of its
    // satellites restacks only that group; when the window manager restacks the owner (a click
    // raises it), the group follows on the next turn of the event loop. Call before the first
    // show; `show` and `raise` work on satellites as on any window.
    virtual void attachSatellite(QWidget* window, QWidget* owner) = 0;
    // Puts the owner's visible satellites back directly above it, in their order.
    virtual void restackSatellites(QWidget* owner) = 0;
    // Whether the pointer, where the window system has it now, is over the window or one of its
    // visible satellites: the window that takes the pointer there is one of them (a window of
    // ours or of another program standing above, even one that lets clicks through, answers
    // no). Crossing events alone cannot tell: a window covered by another under a still pointer
    // is left while the pointer stays inside its frame.
    [[nodiscard]] virtual bool underPointer(QWidget* owner) const = 0;
    // Our visible top-levels as they stand on the screen, front first (satellites included).
    [[nodiscard]] virtual std::vector<QWidget*> frontToBack() const = 0;
    // Sends what was asked of the window system and waits until it has been done. Waiting
    // runs no event loop: nothing queued, timed or asked by a socket happens inside it.
    virtual void flush() = 0;
    // On every desktop, out of the task bar and the pager: a pinned image and its toolbar's
    // panel. Call before the first show; it holds for every later show.
    virtual void keepOnAllDesktops(QWidget* window) = 0;
    // The role the window manager and tests know the window by (WM_WINDOW_ROLE on X11); the
    // title stays the user's. Call before the first show.
    virtual void setRole(QWidget* window, const QString& role) = 0;
    // True while a compositing manager runs, so that translucent pixels blend with what is
    // below. Without one, translucent margins would show black: mask the window to its body.
    virtual bool hasCompositor() const = 0;
    // True while a compositing window manager draws, beneath a managed window and in its place
    // among the other windows, the shadow the window hands it (`setShadow`). KWin does; it also
    // paints every window that bypasses it above every managed window, whatever the server's
    // stacking says, so a shadow drawn by a satellite would lie over the windows above its owner.
    virtual bool drawsShadows() const = 0;
    // The shadow drawn around the managed `window` while `drawsShadows()`: `shadow` is the shadow
    // of a shape standing `reach` pixels inside each of its edges, cut at its middle row and
    // column (the corners drawn as they are, the middle stretched along the window's edges). A
    // null image takes the shadow away. Call before or after the first show.
    virtual void setShadow(QWidget* window, const QImage& shadow, int reach) = 0;
    // The accessibility wish that windows appear and vanish without animation. X11 has no
    // such setting: the X11 service always answers false.
    virtual bool reducesMotion() const = 0;

signals:
    // A compositing manager started or stopped.
    void compositorChanged(bool running);
    // The window system restacked a window that satellites stand with (a click raised it, a
    // window manager framed a new one), and its satellites followed: which windows stand above
    // which may have changed. Once per turn of the event loop at most.
    void satelliteOwnersRestacked();
    // The window system says where a top-level of ours that a window manager may place stands
    // now (its top-left corner, in Qt's global coordinates): a place we asked for, late or not,
    // or one the window manager chose itself (a monitor went away). Reported after Qt has heard
    // of it. Windows that bypass the window manager stand where they were put, and are not
    // reported.
    void windowReported(QWidget* window, QPoint topLeft);
};

} // namespace vorlith
