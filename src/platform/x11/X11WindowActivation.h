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
class X11UserActTime;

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
    // The focus window changed: the window asked for last may be asked again at once.
    void forgetActivation();

    // How long a window asked for the keyboard is not asked again while its focus is on the way.
    static constexpr std::chrono::milliseconds activationGrace{250};

private:
    // Gives the keyboard to a mapped window that a window manager manages, as the server has
    // things now (X11KeyboardFocus); false for any other, which Qt activates.
    bool giveKeyboard(QWidget* window);
    // The pin of ours shown with the keyboard, as the server has it: Qt's record of the active
    // window lags the server's on a loaded machine, and a new pin would take the keyboard from
    // the program the user had just turned to. Qt's record without a connection of our own.
    QWidget* pinWithKeyboard() const;

    WindowStackOrder& m_order;
    X11RestackPolicy& m_restack;
    XcbConnection* m_xcb;
    // Asked for the keyboard; cleared when the focus window changes or it is hidden.
    QPointer<QWidget> m_activating;
    QElapsedTimer m_activationAge;
    // The user's latest press on a window of ours: the act a window is activated for.
    X11UserActTime* m_userActs = nullptr;
};

} // namespace vorlith
