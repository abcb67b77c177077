#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace vorlith {

class WindowStackOrder;
class XcbConnection;
class X11RestackPolicy;

// Activation of our windows: a window asked for the keyboard is put in front of ours
// (X11RestackPolicy) and given the keyboard as the server has things now (X11KeyboardFocus),
// with the time of the user's latest press on a window of ours (X11UserActTime, one clock for
// the process); Qt activates what that cannot give it.
//
// Qt waits for the server after each activation. A window that was asked for the keyboard is
// not asked again for a moment (activationGrace), unless the focus has moved or the window was
// hidden meanwhile, so a second request (the pointer entering the window before the focus
// arrived) does not wait behind the server's work on the frames being shown.
class X11WindowActivation final : public QObject {
public:
    // `xcb` (the private connection) may be null: Qt then activates every window itself.
    X11WindowActivation(WindowStackOrder& order, X11RestackPolicy& restack, XcbConnection* xcb,
                        QObject* parent = nullptr);

    void activate(QWidget* window);
    // `window`, a pin about to be shown, takes the keyboard from the pin of ours that has it on
    // the server.
    bool takesKeyboardFromOurs(QWidget* window) const;
    // `window`, about to be shown, takes the keyboard from ours as it comes up: it is mapped
    // taking input and activated once shown. A window manager slow to map it leaves it to Qt to
    // activate once mapped, which Qt refuses to a window that takes none (i3 under load kept
    // such a pin beneath the one that had the keyboard). Any other is mapped without the
    // keyboard.
    bool takesKeyboardAtShow(QWidget* window) const;
    // Our top-level window that has the keyboard as the server has it now: the window the input
    // focus is in, or whose window manager's frame holds it. None while another program's
    // window or no window has it, and without a connection of our own (no window system).
    // `focus`, when given, gets the window the focus is on (none when it is on no window).
    QWidget* keyboardWindow(uint32_t* focus = nullptr) const;
    // Gives the keyboard back to `window` (ours or another program's client window), which had
    // it before a window of ours that is going took it: on the next turn of the event loop, once
    // the window is gone, as the server has things then, with the time of the user's latest press
    // on a window of ours (the one that closed it). Not when a window of ours is activated
    // meanwhile (the pin a quit review's answer brings back): that one has it.
    void giveBack(uint32_t window);
    // A window of ours that takes the keyboard is on its way (an alert following at once the one
    // the user answered by a key): a give-back asked before it stands down, as the activation
    // that comes would otherwise race it (xfwm4 gave the terminal the keyboard after it).
    void keyboardComing() { ++m_activations; }
    // The focus window changed: the window asked for last may be asked again at once.
    void forgetActivation();
    // The keyboard is in `focused` (ours, or none) as the server said last: a window asked for
    // before may be asked again, and the window with the keyboard stands where the user put it
    // (X11RestackPolicy::raiseKeyboardWindow).
    void followKeyboard(QWidget* focused);

    // How long a window asked for the keyboard is not asked again while its focus is on the way.
    static constexpr std::chrono::milliseconds activationGrace{250};

private:
    // Gives the keyboard to a mapped window that a window manager manages, as the server has
    // things now (X11KeyboardFocus); false for any other, which Qt activates.
    bool giveKeyboard(QWidget* window);

    WindowStackOrder& m_order;
    X11RestackPolicy& m_restack;
    XcbConnection* m_xcb;
    // Asked for the keyboard; cleared when the focus window changes or it is hidden.
    QPointer<QWidget> m_activating;
    QElapsedTimer m_activationAge;
    // Counts activations, so a keyboard given back later knows whether one came meanwhile.
    unsigned m_activations = 0;
    // Our window with the keyboard as the server had it when it was last followed.
    QPointer<QWidget> m_keyboardWindow;
};

} // namespace vorlith
