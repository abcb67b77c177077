#pragma once

// The vorlith program's windows as the test's private X server shows them, read with xdotool
// and xwininfo.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QtGlobal>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace vorlith::test {

class ForeignTypingWindow;

// The ids of the visible windows xdotool finds by `field` ("--classname", "--name") matching
// `pattern`, asked again when a window that went mid-search failed the search.
QStringList visibleWindowsFound(const QString& field, const QString& pattern);

// Its capture overlays: visible override-redirect windows exactly as wide as a monitor
// (`monitorWidth` pixels).
int programOverlaysShown(int monitorWidth);

// F1, pressed once the program holds it, and the capture it opens: its overlays on a monitor
// `monitorWidth` pixels wide, holding the keyboard (keys typed before then go elsewhere).
bool captureByF1(int monitorWidth);

// The screen shows a handle of a capture's selection (its filled square) within two pixels of
// `point`, in the primary screen's pixels: the pick under the pointer, or the region dragged.
bool selectionHandleShownAt(QPoint point);

// A menu of the program is up: a viewable override-redirect window of the program, wider than
// the tray icon and narrower than the alerts.
bool programMenuShown();

// The program's alerts and its own notice windows shown now, as X window ids: dialogs named
// "Vorlith". The tray icon and the toasts bear the same name but are no dialogs; a pin's
// toolbar panel is one, but carries a pin's role ("pin.…"), as its image window does.
QStringList programAlertWindows();

// A toast of the program is up saying `message`: a utility window of the program named by its
// text (a capture's overlays are utility windows too, but bear no such name).
bool programToastSays(const QString& message);

// The program answers a request on its socket at `socketPath`: it has handled what came before
// and sent the X requests that followed from it. False when it never answers.
bool programCaughtUp(const QString& socketPath);

// A guarded alert of the program (the quit review, the replace question) takes no key or click
// for its first moment after it shows and after it takes the keyboard, both counted on the
// server's clock against the input's own time. Once the program has caught up with what came
// before this call (the alert shown and given the keyboard, as the test saw on the server), that
// moment is waited out from the program's answer, which comes after both: a key or click made
// then is one the alert takes, however late the program reads it. False when the program never
// answers.
bool programAlertAnswerable(const QString& socketPath);

// A barrier for checks that something did not happen: the program answers a request on its
// socket at `socketPath` (so it has handled what came before and sent its X requests), then the
// window manager answers a request sent after that (so it has handled every event before it,
// the program's windows and requests among them). False when either never answers.
bool programAndWindowManagerCaughtUp(const QString& socketPath);

// The window manager has handled every event the server gave it before this call: it answers a
// request for a new window's frame extents, which it reads in the order of its events.
bool windowManagerCaughtUp();

// The barrier of this test process's own windows: Qt here has handled every event the server
// sent it before this call, and what it asked of the server on handling them has come back and
// been handled too. A message sent to a window of ours on Qt's own connection comes back after
// every event before it, twice. False when it never comes back.
bool qtCaughtUp();

// Clicks a button of the program's alert: `fromRight` 0 is the first button (the default, at the
// bottom right), 1 the second, left of it. True when the click was sent.
bool pressProgramAlertButton(int fromRight);

// Presses the one button of the program's own notice window ("知道了", at its bottom right,
// as the alerts have it): the notice takes no keyboard, so no key reaches it.
bool pressProgramNoticeButton();

// The first picture of the window's `_NET_WM_ICON`, as task bars and title bars read it; null
// when it carries none.
QImage windowIcon(uint32_t window);

// The window's `_NET_WM_STATE` holds this state ("_NET_WM_STATE_SKIP_TASKBAR").
bool hasWindowState(uint32_t window, const char* state);

// Why the window's frame offers to minimise or maximise it: the window manager allows the action
// (`_NET_WM_ALLOWED_ACTIONS`, where the manager publishes them), or the window asks for it in
// `_MOTIF_WM_HINTS` (every action, without that property). Empty when neither, as for a dialog.
enum class FrameAction { minimise, maximise };
QString frameActionOffered(uint32_t window, FrameAction action);

// A window of a pin on the server: where it stands, in the root's pixels, and its id.
struct PinWindow {
    QRect rect;
    uint32_t id = 0;
    bool operator==(const QRect& other) const { return rect == other; }
};

// Every viewable window of the program's pins by its role ("pin.D.U.image" …), looked for
// inside the window managers' frames too: icewm and KWin put frames around frames.
std::map<QString, PinWindow> pinWindowsByRole();

// The window that has the server's input focus, as xdotool names it (decimal).
QString focusedWindowId();

// Clicks the other program's window until the window manager has given it the keyboard
// (a click may land before the manager has framed it); false when it never gets it.
bool clickForKeyboard(ForeignTypingWindow& window);

// The top-level window (a window manager's frame, or the window itself) that holds the server's
// input focus; 0 when the focus is on no window of one (the root, none, the pointer's root).
quint32 focusedTopLevel();

// A menu of the program is up and takes the keys: it holds the keyboard. Between the two a
// loaded machine can take a while, and keys typed meanwhile go to whatever had the focus.
bool programMenuTakesKeys();

// Some client holds the keyboard (an open menu's grab). Asked without taking it: the probe's
// grab is for a window that is not mapped, which the server refuses as not viewable unless
// another client's grab refuses it first.
bool keyboardGrabbedElsewhere();

} // namespace vorlith::test
