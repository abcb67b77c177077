#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlith {

class WindowStackOrder;
class XcbConnection;
class X11SatelliteConcealment;
class X11WindowLevels;

// Ordinary windows of ours that come in front of the pins: one the user has just asked for
// (settings, About, the update window, the details of a pin request), or one that asks the user
// something without being asked for (a background check's find, a notice). The pins stay on top
// of every other program's window, so such a window would open beneath them, with the keyboard
// in a window nobody sees. It stands at the pins' level (raised last, so above them) from its
// show until the keyboard moves to another window, a pin or another program: then it is an
// ordinary window again, which the window manager stacks as any other and a clicked pin may
// cover. Whenever the keyboard comes back to it (or to a dialog of it) it stands above the pins
// again. While it stands there no pin's satellite is on the screen: they bypass the window
// manager, and mutter and KWin paint such windows above every window they manage.
//
// When one that had the keyboard goes, the keyboard goes back to the window that had it before
// (the program typed into, the pin clicked last), not to whichever window the window manager
// picks: KWin gave it to a third window.
//
// Where the keyboard is comes from the server (X11KeyboardFocus): the caller reads it and tells.
//
// Qt's flags of such a window say it stays on top from its first show on, so Qt maps it above
// every ordinary window; while it is shown, the window manager is asked to keep it above others
// or not (_NET_WM_STATE_ABOVE) without Qt's knowing. Qt's flags never change for it: changed on
// a window whose native window exists while it is hidden, Qt made a new native window at the next
// show behind the widget's back, which went on naming the old one, gone.
class X11WindowsInFront final : public QObject {
public:
    // Where the server's input focus is: the window it is on, the top-level window (a frame, or
    // a window nobody framed) holding it, and our top-level window that has it, if any.
    struct Keyboard {
        uint32_t focus = 0;
        uint32_t topLevel = 0;
        QPointer<QWidget> ours;
    };

    // `xcb` (the private connection) and `concealment` may be null (no window system): nothing
    // is asked of a window manager, and nothing concealed, then. `giveBack` gives the keyboard
    // to the window that had it before.
    X11WindowsInFront(WindowStackOrder& order, X11WindowLevels& levels, XcbConnection* xcb,
                      X11SatelliteConcealment* concealment, std::function<void(uint32_t)> giveBack,
                      QObject* parent = nullptr);

    // `window`, about to be shown (or shown again), stands above the pins from now on, the
    // keyboard being where `keyboard` says. The caller raises it.
    void bringInFront(QWidget* window, const Keyboard& keyboard);
    // `dialog`, placed above the pins by its level (an alert, the quit review), stays there; when
    // it goes while it has the keyboard, the keyboard goes back where it was before, as from one
    // of these.
    void returnKeyboard(QWidget* dialog, const Keyboard& keyboard);
    // The keyboard is where `keyboard` says now, as the server has just said: noted at once, so
    // a window closed by the next key knows it had the keyboard, and where it came from.
    void noteKeyboard(const Keyboard& keyboard);
    // Where the keyboard was noted last is followed: a window of ours that took it stands above
    // the pins (the caller raises it); one the keyboard left goes back to the window manager's
    // stacking.
    void followKeyboard();
    // Where the keyboard was noted last.
    [[nodiscard]] const Keyboard& keyboard() const { return m_keyboard; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> window;
        bool inFront = false;
        // The top-level with the keyboard when it was brought in front, and whether the keyboard
        // has been anywhere else since: a window nobody asked for stays in front while the user
        // goes on typing where they were.
        uint32_t keyboardWhenBrought = 0;
        bool keyboardMoved = false;
        // The window the keyboard was in before it came to this one.
        uint32_t keyboardBefore = 0;
        // Placed above the pins by its level: never lowered (returnKeyboard).
        bool kept = false;
    };
    Entry* find(const QWidget* window);
    void setInFront(Entry& entry, bool inFront);
    // `focused` is `window` or a dialog of it (the settings window's folder chooser).
    static bool within(const QWidget* focused, const QWidget* window);

    WindowStackOrder& m_order;
    X11WindowLevels& m_levels;
    XcbConnection* m_xcb;
    X11SatelliteConcealment* m_concealment;
    std::function<void(uint32_t)> m_giveBack;
    std::vector<Entry> m_entries;
    // Where the keyboard was when last read.
    Keyboard m_keyboard;
};

} // namespace vorlith
