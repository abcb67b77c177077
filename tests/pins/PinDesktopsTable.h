#pragma once

// What the tests of the program's pins and dialogs under the big desktops' window managers read
// and do on the server: the pins' windows by role, where windows stand and who has the keyboard,
// the user's clicks and drags. Shared by the table of pins and dialogs and the tests beside it.

#include "support/ProgramWindows.h"
#include "support/X11Environment.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorlith::test {

class ForeignTypingWindow;
struct RunningProgram;

// The window manager the server runs, by the start of its program's name ("kwin" for kwin_x11).
bool managerIs(const XvfbOptions& options, std::initializer_list<const char*> names);

// The pins' image windows on screen, by their roles.
std::vector<PinWindow> pinImages();

// The parts of the pin whose image window is `image`, by the last word of their roles.
std::map<QString, PinWindow> partsOf(const PinWindow& image);

// The window the window manager names active (_NET_ACTIVE_WINDOW's first value); 0 for none.
quint32 activeWindow();

// Where a window stands on the root, in pixels; empty when it is gone.
QRect windowRect(quint32 window);

// The root's child that holds `window`: its frame, or itself where nothing frames it.
quint32 frameOf(quint32 window);

// A picture of one colour, written to the test's output folder under a name of the process's own.
QString writePicture(QColor colour, QSize size, const QString& name);

// The user clicks into the other program's window until the window manager has given it the
// keyboard, and moves the pointer to `rest`. Clicked in its middle, or `at` (a part of it no
// window covers: i3 tiles it over the whole screen, where our windows come up in the middle).
bool clickInto(const ForeignTypingWindow& window, QPoint rest, std::optional<QPoint> at = std::nullopt);

// Where the keyboard is, for a failure's message: the window with the input focus and its name.
std::string keyboardIsOn();

// A left-button drag by xdotool from `from` by `by`, in four steps.
void dragFrom(QPoint from, QPoint by);

// Where the pointer rests while a new pin is made, clear of the other program's window.
inline const QPoint whereNewPinsGo(1300, 600);

// A text property of a window (UTF-8, as _NET_WM_NAME), empty when it has none.
QString windowText(quint32 window, const char* property);

bool anyPinAsksForAttention();

// The whole screen as the server holds it now.
QImage screenNow();

// Where each window stands among the root's children (its frame, for a managed one), bottom
// first; -1 when it stands nowhere.
std::map<quint32, int> standing(const std::vector<quint32>& windows);

// `upper` stands above every one of `lower` (each that stands at all).
bool standsAboveAll(quint32 upper, const std::vector<quint32>& lower);

// The pins' image windows' ids.
std::vector<quint32> imageIds();

// `vorlith --pin file`: the new pin's image window once the window manager framed it, added to
// `made`; 0 when none came.
quint32 pinMade(const RunningProgram& program, const QString& file, std::vector<quint32>& made);

// Every window of every pin: images, rings, panels, badges, strips.
std::vector<quint32> everyPinWindow();

// Where the windows stand, for a failure's message: role and place among the root's children.
std::string stackingOf(const std::vector<quint32>& windows);

// The window `find` names once it has the keyboard; 0 when none comes to have it.
quint32 withTheKeyboard(const std::function<quint32()>& find);

// The program's quit review, or another alert of it, once it has the keyboard.
quint32 alertWithTheKeyboard();

// `window` comes to stand above every window of every pin, and stays there.
bool staysAboveEveryPinWindow(quint32 window);

// A window of the pin whose image window is `image` (the image, its ring, strip, badge or a
// resize panel), viewable, takes the pointer at the root's point `p`: the point lies inside both
// its bounding and its input shape. Other windows that may stand above it are not asked.
bool pinTakesPointerAt(const PinWindow& image, QPoint p);

// Asserts `held` (waited for) unless `notHonouredBecause` names why the window manager does not
// honour the case, where it says what it saw instead.
void expectHonoured(const char* notHonouredBecause, bool held, const std::string& what);

// A left click at `point`, in the root's pixels.
void clickAt(QPoint point);

// The program's menu, as the user opens it from its tray icon: a second start of the program
// opens it at the pointer (with a tray or without). Once it takes the keys, `keys` choose an item
// (the first Down selects the first item, the first Up the last, "退出 Vorlith"), and Return.
bool chooseFromProgramMenu(const RunningProgram& program, const QStringList& keys);

// The visible window of ours titled `title` exactly (a toast is titled by its text, which may
// hold another window's title); 0 when none is shown.
quint32 windowTitled(const QString& title);

// A point of `within` that no window of `others` covers, looked for from its corners inwards;
// none when every point is covered.
std::optional<QPoint> uncoveredPoint(const QRect& within, const std::vector<QRect>& others);

// The rows of the table for one kind of window: each expected to hold, or, where the window
// manager does not honour it, told with the reason; at the end all of them are printed on one
// line, "[ TABLE ] kind: row ✓, row ✗, row (not honoured)", a summary of each manager's run.
class WindowRows {
public:
    explicit WindowRows(std::string kind) : m_kind(std::move(kind)) {}
    ~WindowRows();
    WindowRows(const WindowRows&) = delete;
    WindowRows& operator=(const WindowRows&) = delete;

    // `held` (already waited for) is what the row says; `what` the failure's words.
    void expect(const char* row, bool held, const std::string& what, const char* notHonouredBecause = nullptr);

private:
    std::string m_kind;
    std::string m_summary;
};

} // namespace vorlith::test
