// The table of the program's windows under the six window managers, beside the table of pins
// and the quit review (PinDesktopsX11Test.cpp): every other kind of window the program shows,
// each with the rows its kind needs, on one program per kind of start and manager. A window
// nobody asked for (the launch's alerts, one and two in a row, the notice shown where neither a
// tray nor a notification service is, the update question and a background check's find) comes
// up without the keyboard, the keys typed meanwhile staying in the program typed into; a click
// gives it the keyboard, and Return or Escape answers it. A window the user asks for (settings,
// About, the open panel, the details of a pin request, a capture's save panel) comes up above
// the pins with the keyboard, so the keys the user types reach it; a clicked pin may stand over
// it again, a click on it brings it back above them; Return or Escape answers it. After either,
// the keyboard is where it was before, never on a third window. Windows are read on the server.
#include "app/base/AlertDialog.h"
#include "app/base/DialogAlertPresenter.h"
#include "editor/Xdotool.h"
#include "pins/PinDesktopsTable.h"
#include "platform/FloatingWindowsFactory.h"
#include "settings/OtherKeyGrabber.h"
#include "support/AlertUp.h"
#include "support/ForeignTypingWindow.h"
#include "support/ProgramWindows.h"
#include "support/RunningProgram.h"
#include "support/TestFeedServer.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"
#include "updates/FeedFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// Four pins around the screen's middle, where the windows the user opens come up: their inner
// corners beneath such a window, their outer ones free for a click.
std::vector<quint32> pinsAroundTheMiddle(const RunningProgram& program, std::vector<QString>& files)
{
    std::vector<quint32> made = imageIds();
    const size_t before = made.size();
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    for (const QPoint offset : {QPoint(-300, -150), QPoint(300, -150), QPoint(-300, 150), QPoint(300, 150)}) {
        files.push_back(writePicture(QColor::fromHsv(int(files.size()) * 70, 180, 230), QSize(420, 300),
                                     QStringLiteral("middle%1").arg(files.size())));
        pointTo(middle + offset);
        if (pinMade(program, files.back(), made) == 0)
            return {};
    }
    return std::vector<quint32>(made.begin() + std::ptrdiff_t(before), made.end());
}

// The terminal clicked where nothing of ours covers it (its top left corner), the pointer then
// resting at `rest`.
bool clickTerminal(const ForeignTypingWindow& terminal, QPoint rest)
{
    // Once the window manager has framed it, where it stands.
    if (!runUntil([&] { return frameOf(terminal.id()) != 0 && frameOf(terminal.id()) != terminal.id(); }, 10s))
        return false;
    return clickInto(terminal, rest, windowRect(terminal.id()).topLeft() + QPoint(20, 20));
}

// A window of ours stands above every window of every pin, and stays there.
bool abovePins(quint32 window)
{
    return window != 0 && staysAboveEveryPinWindow(window);
}

// Keys typed now reach `window`, not the other program: the focus is in it, and the other
// program, read after the keys, got none of them.
bool takesTypedKeys(quint32 window, ForeignTypingWindow& terminal, const QString& keys)
{
    if (window == 0 || withTheKeyboard([window] { return window; }) == 0)
        return false;
    const QString before = terminal.typed();
    xdotool({QStringLiteral("type"), keys});
    return terminal.typed() == before;
}

// The keyboard is in a window the user had it in before (one of `windows`), and stays there:
// never on a third.
bool keyboardBackOn(const std::vector<quint32>& windows)
{
    const auto onOne = [&] {
        const quint32 focused = focusedTopLevel();
        return std::any_of(windows.begin(), windows.end(),
                           [&](quint32 window) { return window != 0 && focused == frameOf(window); });
    };
    return runUntil(onOne, 5s) && !runUntil([&] { return !onOne(); }, 500ms);
}

bool keyboardBackOn(quint32 window)
{
    return keyboardBackOn(std::vector<quint32>{window});
}

// A pin's band outside `window`, clicked: the pin has the keyboard and stands over the window.
bool clickedPinRisesOver(quint32 window, const std::vector<quint32>& pins)
{
    const QRect covered = windowRect(frameOf(window));
    for (const quint32 pin : pins) {
        std::vector<QRect> others{covered};
        for (const quint32 other : pins)
            if (other != pin && standing({pin, other}).at(other) > standing({pin, other}).at(pin))
                others.push_back(windowRect(other));
        const std::optional<QPoint> free = uncoveredPoint(windowRect(pin), others);
        if (!free)
            continue;
        clickAt(*free);
        return runUntil([&] { return focusedTopLevel() == frameOf(pin); }, 5s)
            && runUntil([&] { return standsAboveAll(pin, {window}); }, 5s);
    }
    return false;
}

// A click on the window's own title bar (away from its buttons): it has the keyboard again and
// stands above the pins again.
bool clickBringsBack(quint32 window)
{
    const QRect frame = windowRect(frameOf(window));
    const QRect client = windowRect(window);
    // The frame's band above the client (its title), else the client's own top.
    const int title = client.top() - frame.top();
    const QPoint at = title >= 12 ? QPoint(frame.left() + frame.width() / 3, frame.top() + title / 2)
                                  : QPoint(client.left() + client.width() / 3, client.top() + 8);
    clickAt(at);
    return withTheKeyboard([window] { return window; }) != 0 && abovePins(window);
}

} // namespace

namespace {

// The user clicks the window's text, away from its buttons, until it has the keyboard: its top
// band, where `covering` (windows that may stand over it) leaves it free.
bool clickedTakesTheKeyboard(quint32 window, const std::vector<quint32>& covering = {})
{
    if (window == 0)
        return false;
    const QRect shown = windowRect(window);
    std::vector<QRect> over;
    for (const quint32 other : covering)
        over.push_back(windowRect(frameOf(other)));
    const std::optional<QPoint> free = uncoveredPoint(QRect(shown.topLeft(), QSize(shown.width(), 60)), over);
    const QPoint target = free.value_or(shown.topLeft() + QPoint(150, 30));
    return runUntil(
        [&] {
            clickAt(target);
            return runUntil([&] { return focusedTopLevel() == frameOf(window); }, 2s);
        },
        10s);
}

// Where a window nobody asked for comes up without the keyboard, i3 leaves it beneath the
// windows it floats that were clicked before.
const char* unaskedBeneathClicked(const XvfbOptions& options)
{
    return managerIs(options, {"i3"}) ? "i3 stacks floating windows by focus alone: a window that comes up without the "
                                        "keyboard stands beneath the others until it is clicked"
                                      : nullptr;
}

// Windows of this process at the pins' level, shown through the same window kit as the update
// windows tried beside them, as the program's pins stand beside its update windows (this
// process shows those for the program, which is built without a feed).
struct PinsOfThisProcess {
    std::vector<std::unique_ptr<QWidget>> windows;

    explicit PinsOfThisProcess(FloatingWindows& kit)
    {
        const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
        for (const QPoint corner : {middle - QPoint(320, 220), middle - QPoint(20, 20)}) {
            auto window = std::make_unique<QWidget>();
            QPalette palette = window->palette();
            palette.setColor(QPalette::Window, QColor::fromHsv(int(windows.size()) * 120 + 30, 160, 220));
            window->setPalette(palette);
            window->setAutoFillBackground(true);
            window->setGeometry(QRect(corner, QSize(360, 260)));
            kit.place(window.get(), WindowLevel::pin, true);
            kit.show(window.get());
            windows.push_back(std::move(window));
        }
    }
    std::vector<quint32> ids() const
    {
        std::vector<quint32> ids;
        for (const std::unique_ptr<QWidget>& window : windows)
            ids.push_back(quint32(window->winId()));
        return ids;
    }
    // `window` comes to stand above both, and stays there.
    bool standBeneath(quint32 window) const
    {
        return runUntil([&] { return standsAboveAll(window, ids()); }, 5s)
            && !runUntil([&] { return !standsAboveAll(window, ids()); }, 500ms);
    }
};

// Keys typed now reach the other program, which keeps the keyboard: the window that came up
// took none of them.
bool keysStayIn(ForeignTypingWindow& terminal, const QString& keys)
{
    const QString before = terminal.typed();
    xdotool({QStringLiteral("type"), keys});
    return terminal.typed() == before + keys && terminal.hasKeyboard();
}

} // namespace

namespace {

// The program's menu items, by the keys that choose them from the last (Up).
const QStringList openPanelItem(6, QStringLiteral("Up"));
const QStringList settingsItem(4, QStringLiteral("Up"));
const QStringList aboutItem(2, QStringLiteral("Up"));

// The launch's alerts, one then another at once after it: the hot keys' (another program holds
// F1), then "设置需要检查" (the settings file is damaged). The first takes none of the keys typed
// into the terminal meanwhile; a click gives it the keyboard, and Return answers it. The second
// keeps the keyboard the user gave, so the next key answers it and never reaches the terminal;
// clicked away from, F2 brings it forward; Escape answers it.
void launchAlertRows(const RunningProgram& program, ForeignTypingWindow& terminal)
{
    quint32 first = 0;
    {
        WindowRows rows("launch alert");
        ASSERT_TRUE(runUntil([&] { return (first = programAlertWindows().value(0).toUInt()) != 0; }, 30s)) << "no alert";
        rows.expect("no keyboard at its map", keysStayIn(terminal, QStringLiteral("echo second-return")),
                    "typed there: " + terminal.typed().toStdString());
        program.saveScreens(QStringLiteral("window-table-launch-alert"));
        rows.expect("keyboard on a click", clickedTakesTheKeyboard(first), keyboardIsOn());
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        rows.expect("Return answers it", runUntil([&] { return !programAlertWindows().contains(QString::number(first)); }, 5s),
                    "the alert stayed");
    }
    WindowRows rows("second launch alert");
    quint32 second = 0;
    ASSERT_TRUE(runUntil([&] { return (second = programAlertWindows().value(0).toUInt()) != 0 && second != first; }, 10s))
        << "no second alert";
    rows.expect("keeps the keyboard the user gave", withTheKeyboard([second] { return second; }) != 0, keyboardIsOn());
    program.saveScreens(QStringLiteral("window-table-second-launch-alert"));
    // F2 held while the alert waits pins the clipboard's picture once it is answered, here,
    // where the notice comes.
    ASSERT_TRUE(clickTerminal(terminal, QPoint(1650, 200)));
    ASSERT_TRUE(RunningProgram::holdsF2());
    xdotool({QStringLiteral("key"), QStringLiteral("F2")});
    rows.expect("a hot key brings it forward", withTheKeyboard([second] { return second; }) != 0, keyboardIsOn());
    if (focusedTopLevel() != frameOf(second)) {
        ASSERT_TRUE(clickedTakesTheKeyboard(second));
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    rows.expect("Escape answers it", runUntil([&] { return !programAlertWindows().contains(QString::number(second)); }, 5s),
                "the alert stayed");
    rows.expect("keyboard after it", keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal");
    EXPECT_EQ(terminal.typed(), QStringLiteral("echo second-return")) << "a key for an alert reached the terminal";
}

// The notice that no tray was found, where no notification service runs either: no keyboard at
// its map, the keyboard on a click, Return answers it.
void noticeRows(const RunningProgram& program, ForeignTypingWindow& terminal)
{
    WindowRows rows("no-tray notice");
    const char* noTray = managerIs(X11Environment::server()->options(), {"icewm"})
        ? "icewm's task bar holds a tray: no notice comes"
        : nullptr;
    quint32 notice = 0;
    const bool came = runUntil([&] { return (notice = programAlertWindows().value(0).toUInt()) != 0; }, noTray ? 1s : 20s);
    rows.expect("no keyboard at its map", came && keysStayIn(terminal, QStringLiteral("f")), keyboardIsOn(), noTray);
    program.saveScreens(QStringLiteral("window-table-notice"));
    rows.expect("keyboard on a click", came && clickedTakesTheKeyboard(notice, imageIds()), keyboardIsOn(), noTray);
    rows.expect("above the pins once clicked", came && abovePins(notice),
                "a pin's window stands over it:" + stackingOf(everyPinWindow()), noTray);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    rows.expect("Return answers it", came && runUntil([] { return programAlertWindows().isEmpty(); }, 5s), "the notice stayed",
                noTray);
    rows.expect("keyboard after it", came && keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal", noTray);
}

// The question whether to check for updates (Escape is "手动检查", which lets the user go on) and
// a background check's find ("检查更新" with 查看详情 and 稍后; Escape is 稍后), beside pins.
void updateRows(const RunningProgram& program, ForeignTypingWindow& terminal)
{
    const XvfbOptions& options = X11Environment::server()->options();
    const std::shared_ptr<FloatingWindows> windows = FloatingWindowsFactory::make();
    const PinsOfThisProcess beside(*windows);
    const auto framed = [&] {
        return std::all_of(beside.windows.begin(), beside.windows.end(),
                           [](const auto& window) { return frameOf(quint32(window->winId())) != 0; });
    };
    ASSERT_TRUE(runUntil(framed, 10s));
    {
        WindowRows rows("update question");
        ASSERT_TRUE(clickTerminal(terminal, QPoint(960, 1000)));
        DialogAlertPresenter presenter(windows);
        QTimer::singleShot(0, [&] {
            if (!runUntil(alertOnScreen, 10s))
                return;
            const quint32 shown = quint32(alertUp()->winId());
            rows.expect("above the pins", beside.standBeneath(shown), "it stands beneath a pin", unaskedBeneathClicked(options));
            rows.expect("no keyboard at its map", keysStayIn(terminal, QStringLiteral("g")), keyboardIsOn());
            rows.expect("keyboard on a click", clickedTakesTheKeyboard(shown, beside.ids()), keyboardIsOn());
            rows.expect("above the pins once clicked", beside.standBeneath(shown), "it stands beneath a pin");
            // No key answers it for a moment after it takes the keyboard, counted from when Qt
            // hears of it.
            runUntil([] { return alertUp()->isActiveWindow() && !alertUp()->guardsKeys(); }, 5s);
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            if (!runUntil([] { return alertUp() == nullptr; }, 5s))
                presenter.dismissNotices();
        });
        const int answer = presenter.run(updateQuestion());
        rows.expect("Escape answers it", answer == Alert::secondButton, "answered " + std::to_string(answer));
        rows.expect("keyboard after it", keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal");
    }
    WindowRows rows("update found");
    ASSERT_TRUE(clickTerminal(terminal, QPoint(960, 1000)));
    TestFeedServer server;
    server.respond(QStringLiteral("/feed.xml"), {200, feedWith("1.1.0")});
    FeedFixture feed(server);
    feed.base.service->windows = windows;
    feed.base.store.setAutomaticUpdateChecks(true);
    feed.base.service->start();
    QWidget* window = feed.base.window().window();
    ASSERT_TRUE(runUntil([&] { return window->isVisible() && windowTitled(QStringLiteral("检查更新")) != 0; }, 20s)) << "no find";
    const quint32 shown = quint32(window->winId());
    rows.expect("above the pins", beside.standBeneath(shown), "it stands beneath a pin", unaskedBeneathClicked(options));
    rows.expect("no keyboard at its map", keysStayIn(terminal, QStringLiteral("h")), keyboardIsOn());
    program.saveScreens(QStringLiteral("window-table-update-found"));
    rows.expect("keyboard on a click", clickedTakesTheKeyboard(shown, beside.ids()), keyboardIsOn());
    rows.expect("above the pins once clicked", beside.standBeneath(shown), "it stands beneath a pin");
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    rows.expect("Escape answers it", runUntil([&] { return !window->isVisible(); }, 5s), "the find stayed");
    rows.expect("keyboard after it", keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal");
}

// A window the user asks for from the menu (the program's second start opens it at the
// pointer): above the pins, with the keyboard; Escape closes it, and the keyboard goes back to the
// terminal.
void askedFromTheMenu(const char* kind, const QStringList& item, const QString& title, const RunningProgram& program,
                      ForeignTypingWindow& terminal, const QPoint& rest)
{
    WindowRows rows(kind);
    ASSERT_TRUE(clickTerminal(terminal, rest));
    ASSERT_TRUE(chooseFromProgramMenu(program, item));
    quint32 window = 0;
    ASSERT_TRUE(runUntil([&] { return (window = windowTitled(title)) != 0; }, 10s)) << "no " << kind;
    rows.expect("above the pins", abovePins(window), "a pin's window stands over it:" + stackingOf(everyPinWindow()));
    rows.expect("keyboard at its map", takesTypedKeys(window, terminal, QStringLiteral("a")), keyboardIsOn());
    const QString name = QString::fromLatin1(kind).replace(QLatin1Char(' '), QLatin1Char('-'));
    program.saveScreens(QStringLiteral("window-table-%1").arg(name));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    rows.expect("Escape answers it", runUntil([&] { return windowTitled(title) == 0; }, 5s), "it stayed");
    rows.expect("keyboard after it", keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal");
}

// The settings window: a pin clicked rises over it, a click on its title bar brings it back
// above the pins with the keyboard, Return saves and closes it, and the keyboard goes back to the
// pin clicked before or the terminal.
void settingsRows(const RunningProgram& program, ForeignTypingWindow& terminal, const QPoint& rest)
{
    WindowRows rows("settings");
    ASSERT_TRUE(clickTerminal(terminal, rest));
    ASSERT_TRUE(chooseFromProgramMenu(program, settingsItem));
    quint32 settings = 0;
    ASSERT_TRUE(runUntil([&] { return (settings = windowTitled(QStringLiteral("Vorlith 设置"))) != 0; }, 10s)) << "no settings window";
    rows.expect("above the pins", abovePins(settings), "a pin's window stands over it:" + stackingOf(everyPinWindow()));
    rows.expect("keyboard at its map", takesTypedKeys(settings, terminal, QStringLiteral("b")), keyboardIsOn());
    program.saveScreens(QStringLiteral("window-table-settings"));
    const std::vector<quint32> pins = imageIds();
    rows.expect("a clicked pin rises over it", clickedPinRisesOver(settings, pins), keyboardIsOn() + stackingOf(everyPinWindow()));
    quint32 clicked = 0;
    for (const quint32 pin : pins)
        if (focusedTopLevel() == frameOf(pin))
            clicked = pin;
    rows.expect("keyboard on a click", clickBringsBack(settings), keyboardIsOn() + stackingOf(everyPinWindow()));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    rows.expect("Return answers it", runUntil([] { return windowTitled(QStringLiteral("Vorlith 设置")) == 0; }, 5s),
                "the settings window stayed");
    // Where it was before the click on the window, or before the window was asked for.
    rows.expect("keyboard after it", keyboardBackOn({clicked, terminal.id()}),
                keyboardIsOn() + ", neither the pin clicked before nor the terminal");
}

// The details of a pin request that pinned one file of two, from its toast's "详情".
void detailsRows(const RunningProgram& program, ForeignTypingWindow& terminal, std::vector<QString>& files, const QPoint& rest)
{
    WindowRows rows("details");
    ASSERT_TRUE(clickTerminal(terminal, rest));
    files.push_back(writePicture(QColor(90, 90, 200), QSize(160, 120), QStringLiteral("details")));
    const QString missing = files.back() + QStringLiteral(".missing.png");
    // Its pin comes at the pointer: away from where the pointer rests (i3 gives the keyboard to
    // the window the pointer enters).
    pointTo(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(200, 160));
    TestProcess request;
    request.setProcessEnvironment(program.home.environment(X11Environment::server()->display()));
    request.start(program.executable, {QStringLiteral("--pin"), files.back(), missing});
    ASSERT_TRUE(request.waitForFinished(20000));
    quint32 toast = 0;
    ASSERT_TRUE(runUntil([&] { return (toast = windowTitled(QStringLiteral("已置顶1张，另有1项需查看"))) != 0; }, 20s))
        << "no toast with details";
    // Its "详情", 59 pixels left of its body's right edge and centred 44 above the panel's bottom.
    const QRect shown = windowRect(toast);
    clickAt(QPoint(shown.right() - 83, shown.bottom() - 44));
    quint32 details = 0;
    ASSERT_TRUE(runUntil([&] { return (details = windowTitled(QStringLiteral("图片置顶结果"))) != 0; }, 10s)) << "no details";
    rows.expect("above the pins", abovePins(details), "a pin's window stands over it:" + stackingOf(everyPinWindow()));
    rows.expect("keyboard at its map", takesTypedKeys(details, terminal, QStringLiteral("d")), keyboardIsOn());
    program.saveScreens(QStringLiteral("window-table-details"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    rows.expect("Escape answers it", runUntil([] { return windowTitled(QStringLiteral("图片置顶结果")) == 0; }, 5s),
                "the details stayed");
    rows.expect("keyboard after it", keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal");
}

// A capture's save panel (Ctrl+S over a region of a capture by F1): above the capture and every
// pin with the keyboard; Escape goes back to the capture, a second Escape back to the terminal.
void captureSavePanelRows(const RunningProgram& program, ForeignTypingWindow& terminal, const QPoint& rest)
{
    WindowRows rows("capture's save panel");
    ASSERT_TRUE(clickTerminal(terminal, rest));
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    ASSERT_TRUE(captureByF1(width));
    dragFrom(QPoint(300, 300), QPoint(400, 250));
    const bool selected = runUntil([] { return selectionHandleShownAt(QPoint(700, 550)); }, 10s);
    program.saveScreens(QStringLiteral("window-table-capture"));
    ASSERT_TRUE(selected) << "no region";
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    quint32 panel = 0;
    ASSERT_TRUE(runUntil([&] { return (panel = windowTitled(QStringLiteral("保存截图"))) != 0; }, 10s)) << "no save panel";
    rows.expect("above the pins", runUntil([&] { return standsAboveAll(panel, everyPinWindow()); }, 5s),
                "a pin's window stands over it:" + stackingOf(everyPinWindow()));
    rows.expect("keyboard at its map", takesTypedKeys(panel, terminal, QStringLiteral("e")), keyboardIsOn());
    program.saveScreens(QStringLiteral("window-table-capture-save-panel"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    rows.expect("Escape answers it", runUntil([] { return windowTitled(QStringLiteral("保存截图")) == 0; }, 5s), "the panel stayed");
    // The capture's overlays hold the keyboard again: keys go to them, wherever the input focus is.
    const QString before = terminal.typed();
    xdotool({QStringLiteral("type"), QStringLiteral("q")});
    rows.expect("keyboard after it", programOverlaysShown(width) > 0 && keyboardGrabbedElsewhere() && terminal.typed() == before,
                "the capture did not get the keyboard back: " + terminal.typed().toStdString());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return programOverlaysShown(width) == 0; }, 10s)) << "the capture stayed";
    rows.expect("keyboard after the capture", keyboardBackOn(terminal.id()), keyboardIsOn() + ", not the terminal");
}

} // namespace

// Windows nobody asked for, on one program started while the user types in a terminal, beside
// no tray, while another program holds F1 and with a damaged settings file: the launch's two
// alerts, the notice (it refused the keyboard even when clicked), then the update windows beside
// pins (a background check's find opened beneath a pin in its place).
X11_TEST_WHERE(PinDesktopsX11, WindowsNobodyAskedForTakeTheKeyboardOnlyWhenClicked, "under a window manager alone",
               options.windowManager && !options.compositor)
{
    ForeignTypingWindow terminal(QRect(40, 40, 360, 160), "terminal");
    ASSERT_TRUE(clickTerminal(terminal, QPoint(960, 1000))) << "the terminal never got the keyboard";
    OtherKeyGrabber other;
    ASSERT_EQ(other.grab(67, 0), 0); // F1
    // What F2 pins, once it is carried out.
    QImage copied(QSize(220, 160), QImage::Format_RGB32);
    copied.fill(QColor(200, 120, 40));
    QGuiApplication::clipboard()->setImage(copied);
    RunningProgram program(VORLITH_PROGRAM, false, {.besideATray = false, .settings = R"({"schema": 3, "shortcut": )"});

    launchAlertRows(program, terminal);
    if (HasFatalFailure())
        return;
    // The clipboard's picture, pinned by F2 once the alerts were answered, where the notice comes.
    runUntil([] { return pinImages().size() == 1; }, 15s);
    noticeRows(program, terminal);
    if (HasFatalFailure())
        return;
    updateRows(program, terminal);
    EXPECT_EQ(program.process.state(), QProcess::Running);
}

// Windows the user asks for, beside four pins around the middle: About and the open panel from
// the menu, the settings window, a pin request's details, a capture's save panel (About under
// icewm and the settings window under KWin lay beneath the pins, and a key typed went to a
// window nobody saw).
X11_TEST_WHERE(PinDesktopsX11, WindowsTheUserAsksForComeUpAboveThePinsWithTheKeyboard, "under a window manager alone",
               options.windowManager && !options.compositor)
{
    std::vector<QString> files;
    const auto removeFiles = qScopeGuard([&] {
        for (const QString& file : files)
            QFile::remove(file);
    });
    ForeignTypingWindow terminal(QRect(40, 40, 360, 160), "terminal");
    RunningProgram program(VORLITH_PROGRAM, true);
    const std::vector<quint32> middle = pinsAroundTheMiddle(program, files);
    ASSERT_EQ(middle.size(), 4u) << "no four pins";
    const QPoint rest = QGuiApplication::primaryScreen()->geometry().center() + QPoint(0, 420);
    program.saveScreens(QStringLiteral("window-table-pins"));
    for (const auto& [kind, item, title] : {std::tuple{"About", aboutItem, QStringLiteral("关于 Vorlith")},
                                            std::tuple{"open panel", openPanelItem, QStringLiteral("打开图片并置顶")}}) {
        askedFromTheMenu(kind, item, title, program, terminal, rest);
        if (HasFatalFailure())
            return;
    }
    settingsRows(program, terminal, rest);
    if (HasFatalFailure())
        return;
    detailsRows(program, terminal, files, rest);
    if (HasFatalFailure())
        return;
    captureSavePanelRows(program, terminal, rest);
    EXPECT_EQ(program.process.state(), QProcess::Running);
}
