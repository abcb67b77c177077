// The capture road as a user takes it through the vorlith program, under a private X server
// with openbox: F1, a region dragged, the arrow tool by its key and an arrow dragged, Ctrl+C,
// and the clipboard read back by another program (xclip); then the quit review, reached from
// the menu in a trayer panel. Each step's screen is saved as
// build/test-output/capture-road-x11-<configuration>-*.png.
#include "app/base/AlertDialog.h"
#include "editor/Xdotool.h"
#include "harness/ClipboardImage.h"
#include "platform/x11/XcbConnection.h"
#include "settings/OtherKeyGrabber.h"
#include "support/ProgramHome.h"
#include "support/ProgramWindows.h"
#include "support/ServerCondition.h"
#include "support/X11ClientStacking.h"
#include "support/X11ClipboardPeer.h"
#include "support/ScreenColours.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"
#include "../platform/X11CaptureHelpers.h"

#include <functional>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QGuiApplication>
#include <QThread>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

const QColor root(0x3c, 0x8c, 0x5a);
const QColor markRed(255, 59, 48); // the tools' default colour


// The program in a private home, and what the user does with it, with a trayer panel.
struct Program {
    ProgramHome home;
    TrayPanel tray;
    TestProcess process;
    const double scale = options().scale;

    // With a tray, as desktops have one: without, the program says so a few seconds after
    // launch, and a test that runs long on a loaded machine would meet that alert.
    explicit Program(bool withTray = true)
    {
        X11Environment::server()->run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), root.name()});
        if (withTray) {
            EXPECT_TRUE(tray.start(home.environment(X11Environment::server()->display())));
        }
        process.setProcessEnvironment(home.environment(X11Environment::server()->display()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VORLITH_PROGRAM), {});
    }

    ~Program()
    {
        endProcess(process);
    }

    // Its guarded review takes answers now (see programAlertAnswerable).
    bool alertAnswerable() { return programAlertAnswerable(home.socketPath(X11Environment::server()->display())); }

    // Display points of the first monitor as the server's pixels.
    QPoint native(QPointF points) const { return (points * scale).toPoint() + nativeMonitor(0).topLeft(); }

    // The program's overlays on the first monitor's width.
    static int overlaysShown() { return programOverlaysShown(nativeMonitor(0).width()); }

    // Presses F1 once the program holds it, and waits for the overlays to show and take the
    // keyboard (keys typed before would go elsewhere).
    bool capture() { return captureByF1(nativeMonitor(0).width()); }

    // From the pointer in a corner: a capture, then a region dragged from `from` to `to`, true
    // once the screen shows the region's handle at its end (the release committed it).
    bool selectRegion(QPointF from, QPointF to)
    {
        pointTo(native(QPointF(20, 20)));
        if (!capture())
            return false;
        drag(from, to);
        return selectionShownTo(to);
    }

    // The screen shows a selection's handle at `corner` (display points).
    bool selectionShownTo(QPointF corner) const
    {
        const QPoint handle = native(corner) - nativeMonitor(0).topLeft();
        return runUntil([&] { return selectionHandleShownAt(handle); }, 10s);
    }

    void drag(QPointF from, QPointF to) const
    {
        QStringList arguments = at(native(from)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 8; ++step)
            arguments += at(native(from + (to - from) * step / 8.0));
        arguments += {QStringLiteral("mouseup"), QStringLiteral("1")};
        ASSERT_EQ(xdotool(arguments), 0);
    }

    // A capture with a region and an arrow, ended by Esc: kept, never output.
    bool keepCaptureWithArrow(QPointF tail, QPointF head)
    {
        if (!selectRegion(QPointF(60, 50), QPointF(360, 250)))
            return false;
        if (xdotool({QStringLiteral("key"), QStringLiteral("e")}) != 0 || !drawArrow(tail, head))
            return false;
        return xdotool({QStringLiteral("key"), QStringLiteral("Escape")}) == 0
            && runUntil([] { return overlaysShown() == 0; }, 10s);
    }

    // Drags an arrow (the arrow tool chosen) and waits for its red to show halfway.
    bool drawArrow(QPointF tail, QPointF head) const
    {
        const QPoint shaft = native((tail + head) / 2) - nativeMonitor(0).topLeft();
        drag(tail, head);
        return runUntil([&] { return colourDistance(nearestTo(screen(), shaft, markRed, 3), markRed) <= 24; }, 10s);
    }

    // A second start opens the running program's menu at the pointer; true once the menu
    // takes the keys.
    bool openMenu() const
    {
        TestProcess second;
        second.setProcessEnvironment(process.processEnvironment());
        second.start(QStringLiteral(VORLITH_PROGRAM), {});
        // A start on a loaded machine under the sanitizers can take seconds of its own.
        if (!second.waitForFinished(15000) || second.exitCode() != 0)
            return false;
        return runUntil(programMenuTakesKeys, 10s);
    }

    // Types `keys` into the open menu (opening it first when it is not) and waits for
    // `happened`.
    bool chooseFromMenu(const QStringList& keys, const std::function<bool()>& happened) const
    {
        if (!programMenuTakesKeys() && !openMenu()) {
            ADD_FAILURE() << "the menu never took the keyboard";
            return false;
        }
        xdotool(QStringList{QStringLiteral("key")} + keys);
        return runUntil(happened, 10s);
    }

    static QImage screen() { return screenAt(0)->grabWindow(0).toImage(); }
    bool screenShows(QPointF point, const QColor& wanted, const QString& step)
    {
        QImage shot;
        const QPoint at = native(point) - nativeMonitor(0).topLeft();
        const bool shown = runUntil([&] {
            shot = screen();
            return colourDistance(nearestTo(shot, at, wanted, 3), wanted) <= 24;
        }, 10s);
        save(shot, step);
        return shown;
    }
    static void save(const QImage& shot, const QString& step)
    {
        saveTestImage(shot, QStringLiteral("capture-road-x11-%1-%2").arg(configName(), step));
    }
};

} // namespace

TEST(CaptureRoadX11, F1ARegionAnArrowAndCtrlCGiveTheSelectionsPixels)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    pointTo(program.native(QPointF(20, 20)));
    ASSERT_TRUE(program.capture());
    // One overlay per monitor.
    EXPECT_EQ(Program::overlaysShown(), int(QGuiApplication::screens().size()));
    Program::save(Program::screen(), QStringLiteral("1-overlays"));

    const QRectF selection(60, 50, 300, 200); // display points
    program.drag(selection.topLeft(), selection.bottomRight());
    // Outside the selection the frozen picture is dimmed.
    const QPoint outside = program.native(QPointF(30, 30)) - nativeMonitor(0).topLeft();
    ASSERT_TRUE(runUntil([&] { return colourDistance(Program::screen().pixelColor(outside), root) > 20; }, 10s));
    Program::save(Program::screen(), QStringLiteral("2-selection"));

    // The arrow tool by its key once the release committed the selection, then an arrow
    // dragged inside it.
    ASSERT_TRUE(program.selectionShownTo(selection.bottomRight()));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("e")}), 0);
    const QPointF tail(100, 90), head(300, 200);
    const QPointF shaft = (tail + head) / 2;
    ASSERT_TRUE(program.drawArrow(tail, head));
    EXPECT_TRUE(program.screenShows(shaft, markRed, QStringLiteral("3-arrow")));

    // Ctrl+C: the overlays close, the clipboard holds the selection's pixels with the arrow.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
    Program::save(Program::screen(), QStringLiteral("4-copied"));
    std::optional<QImage> png;
    ASSERT_TRUE(runUntil([&] { return (png = clipboardPng()).has_value(); }, 10s));
    saveTestImage(*png, QStringLiteral("capture-road-x11-%1-clipboard").arg(configName()));
    EXPECT_EQ(png->size(), (selection.size() * program.scale).toSize());
    const auto inPng = [&](QPointF point) { return ((point - selection.topLeft()) * program.scale).toPoint(); };
    const QColor onShaft = nearestTo(*png, inPng(shaft), markRed, 3);
    EXPECT_LE(colourDistance(onShaft, markRed), 24) << onShaft.name().toStdString();
    const QColor corner = png->pixelColor(inPng(QPointF(65, 245)));
    EXPECT_LE(colourDistance(corner, root), 2) << corner.name().toStdString();

    // The menu now offers the kept capture (a second start opens it at the pointer): the same
    // selection and arrow come back; on two monitors the other takes no input.
    pointTo(program.native(QPointF(400, 300)));
    ASSERT_TRUE(program.openMenu());
    Program::save(Program::screen(), QStringLiteral("5-menu"));
    // Down twice: "截图", then "继续上次截图".
    ASSERT_TRUE(program.chooseFromMenu({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")},
                                       [] { return Program::overlaysShown() > 0; }));
    EXPECT_EQ(Program::overlaysShown(), int(QGuiApplication::screens().size()));
    EXPECT_TRUE(program.screenShows(shaft, markRed, QStringLiteral("6-reopened")));
    if (QGuiApplication::screens().size() > 1) {
        // A drag on the other monitor selects nothing there.
        const QPoint other = nativeMonitor(1).topLeft();
        const QImage before = screenAt(1)->grabWindow(0).toImage();
        QStringList drag = at(other + QPoint(50, 50)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
        drag += at(other + QPoint(250, 200)) + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
        ASSERT_EQ(xdotool(drag), 0);
        // Asked, not waited for: the server has passed the drag on once it answers a round trip
        // asked after it, and the program has handled it, and sent what it drew, once it
        // answers on its socket.
        if (const std::unique_ptr<XcbConnection> xcb = XcbConnection::open())
            XcbConnection::sync(xcb->get());
        ASSERT_TRUE(programCaughtUp(program.home.socketPath(X11Environment::server()->display())));
        const QImage after = screenAt(1)->grabWindow(0).toImage();
        saveTestImage(after, QStringLiteral("capture-road-x11-%1-7-other-monitor").arg(configName()));
        EXPECT_EQ(before.pixelColor(150, 120), after.pixelColor(150, 120));
    }
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));

    // A capture from the menu: the menu is gone before the screens are frozen.
    const QPoint menuAt = program.native(QPointF(500, 400));
    pointTo(menuAt);
    ASSERT_TRUE(program.chooseFromMenu({QStringLiteral("Down"), QStringLiteral("Return")},
                                       [] { return Program::overlaysShown() > 0; }));
    QThread::msleep(300);
    const QImage fromMenu = Program::screen();
    Program::save(fromMenu, QStringLiteral("8-from-menu"));
    // Where the menu stood the frozen picture is the root's colour (dimmed or not), no menu.
    const QPoint inMenu = menuAt - nativeMonitor(0).topLeft() + QPoint(40, 12);
    const QColor there = fromMenu.pixelColor(inMenu);
    EXPECT_TRUE(colourDistance(there, root) <= 2 || colourDistance(there, fromMenu.pixelColor(outside)) <= 2)
        << there.name().toStdString();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));

    // A second F1 opens a new capture: nothing of the first one is left busy.
    ASSERT_TRUE(program.capture());
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
}

X11_TEST_WHERE(CaptureRoadX11, AMonitorChangedDuringACaptureEndsItKeptAndSaysSo,
               "needs two monitors", options.monitors >= 2)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    ASSERT_TRUE(program.selectRegion(QPointF(60, 50), QPointF(360, 250)));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("e")}), 0);
    const QPointF shaft(200, 145);
    ASSERT_TRUE(program.drawArrow(QPointF(100, 90), QPointF(300, 200)));

    // The second monitor shrinks while the capture is open.
    const QRect second = nativeMonitor(1);
    const auto alertShown = [] { return !programAlertWindows().isEmpty(); };
    // The program's own windows on the second monitor, mapped or not: its overlay kept there.
    const auto windowsOnSecond = [&] {
        QByteArray out;
        X11Environment::server()->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("vorlith")}, &out);
        int found = 0;
        for (const QString& id : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QByteArray info;
            X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
            const QString text = QString::fromUtf8(info);
            if (text.section(QStringLiteral("Absolute upper-left X:  "), 1).section(QLatin1Char('\n'), 0, 0).toInt() == second.x())
                ++found;
        }
        return found;
    };
    const auto setSecond = [&](int width) {
        // The program is given the time to see the monitor gone before it comes back (see
        // replaceMonitor): the overlay it keeps prepared for that monitor is there first, then
        // released, or the capture open there ends with its alert.
        runUntil([&] { return windowsOnSecond() > 0; }, 10s);
        return replaceMonitor(QStringLiteral("VORLITH-2"), QRect(second.topLeft(), QSize(width, second.height())),
                              [&] { runUntil([&] { return windowsOnSecond() == 0 || alertShown(); }, 10s); });
    };
    ASSERT_EQ(setSecond(second.width() / 2), 0);
    ASSERT_TRUE(runUntil(alertShown, 10s));
    EXPECT_EQ(Program::overlaysShown(), 0);
    Program::save(Program::screen(), QStringLiteral("display-change-alert"));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(runUntil([&] { return !alertShown(); }, 5s));

    // Back as it was, the kept capture reopens from the menu. A slow program may take the choice
    // before it has seen the monitor come back: its mismatch alert is then answered and the
    // choice made again.
    ASSERT_EQ(setSecond(second.width()), 0);
    // The program has seen the monitor back once it prepares an overlay there again.
    ASSERT_TRUE(runUntil([&] { return windowsOnSecond() > 0; }, 10s));
    pointTo(program.native(QPointF(400, 300)));
    ASSERT_TRUE(program.chooseFromMenu({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}, [&] {
        if (alertShown())
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        return Program::overlaysShown() > 0;
    }));
    EXPECT_TRUE(program.screenShows(shaft, markRed, QStringLiteral("display-change-reopened")));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
}

TEST(CaptureRoadX11, ACopyOutlivesTheProgramWithAClipboardManager)
{
    X11ClipboardPeer::Options options;
    options.clipboardManager = true;
    X11ClipboardPeer manager(options);
    ASSERT_TRUE(manager.start(X11Environment::server()->display()));
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    const QRectF selection(40, 40, 200, 120);
    ASSERT_TRUE(program.selectRegion(selection.topLeft(), selection.bottomRight()));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
    ASSERT_TRUE(runUntil([] { return clipboardPng().has_value(); }, 10s));

    // Quit (SIGTERM, as the session ends it): the manager keeps the picture.
    program.process.terminate();
    ASSERT_TRUE(program.process.waitForFinished(5000));
    EXPECT_EQ(program.process.exitCode(), 0);
    EXPECT_EQ(manager.saves(), 1);
    const std::optional<QImage> png = clipboardPng();
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), (selection.size() * program.scale).toSize());
}

namespace {

// A window's place and size on the server, in its pixels: where its content stands on the root,
// also inside a window manager's frame (an alert shown while no capture is up), which xdotool's
// geometry misplaces by the frame's title bar.
QRect windowGeometry(const QString& window)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &out);
    const QString info = QString::fromUtf8(out);
    const auto value = [&](const char* label) {
        return info.section(QLatin1String(label), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
}

// The program's visible alert window, as an X window id; empty when none.
QString alertWindow()
{
    return programAlertWindows().value(0);
}

// Clicks the alert's second button: left of the default one in the bottom-right corner.
void clickSecondButton(const QString& window, double scale)
{
    const QRect geometry = windowGeometry(window);
    const QPoint button(geometry.right() + 1 - int(149 * scale), geometry.bottom() + 1 - int(31 * scale));
    xdotool(at(button) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

// The program's visible windows: ids, with whether the window manager leaves them alone.
struct ShownWindow {
    QString id;
    QRect geometry;
    bool overrideRedirect = false;
};
std::vector<ShownWindow> shownWindows()
{
    std::vector<ShownWindow> windows;
    for (const QString& id : visibleWindowsFound(QStringLiteral("--classname"), QStringLiteral("vorlith"))) {
        QByteArray info;
        if (X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info) != 0)
            continue; // gone meanwhile
        const QRect geometry = windowGeometry(id);
        if (!geometry.isEmpty())
            windows.push_back({id, geometry, QString::fromUtf8(info).contains(QStringLiteral("Override Redirect State: yes"))});
    }
    return windows;
}

// Pins: the program's managed windows (the tray icon, menus, chrome and toasts bypass the
// window manager).
std::vector<QRect> pinWindows()
{
    std::vector<QRect> pins;
    for (const ShownWindow& window : shownWindows()) {
        if (!window.overrideRedirect)
            pins.push_back(window.geometry);
    }
    return pins;
}

// A menu came up: a window of ours above the window manager, taller than any chrome or toast,
// that was not shown before; its place.
std::optional<QRect> menuAppeared(const std::vector<ShownWindow>& before)
{
    for (const ShownWindow& window : shownWindows()) {
        const bool old = std::any_of(before.begin(), before.end(), [&](const ShownWindow& was) { return was.id == window.id; });
        if (!old && window.overrideRedirect && window.geometry.height() > 100 && window.geometry.width() < 400)
            return window.geometry;
    }
    return std::nullopt;
}

// The whole root window as another program sees it.
QImage rootShot()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("root.png"));
    X11Environment::server()->run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// Pixels of a colour inside a rectangle of a shot: their bounding box (empty when none).
QRect pixelsOf(const QImage& shot, const QRect& area, const QColor& colour, int tolerance = 12)
{
    QRect found;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), shot.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), shot.width() - 1); ++x)
            if (colourDistance(shot.pixelColor(x, y), colour) <= tolerance)
                found |= QRect(x, y, 1, 1);
    return found;
}

// An alert as the program draws it, drawn here at the server's scale, with a blank of the
// review list's size standing in for `rows` thumbnails; `textBottom` is the last device row of
// its texts.
struct AlertPicture {
    QImage image;
    int textBottom = 0;
};
AlertPicture drawnAlert(const QString& message, const QString& informative, const QString& second, int rows)
{
    QWidget list;
    list.setFixedSize(340, std::min(rows * 72, 224));
    Alert alert{message, informative, {QStringLiteral("返回处理"), second}, rows > 0 ? &list : nullptr};
    AlertDialog dialog(alert);
    dialog.adjustSize();
    AlertPicture picture{dialog.grab().toImage().convertToFormat(QImage::Format_RGB32), 0};
    const QRect texts = dialog.informativeLabel()->geometry();
    picture.textBottom = int(std::ceil((texts.bottom() + 1) * picture.image.devicePixelRatio()));
    return picture;
}

// Pixels of the alert's texts on the screen that differ from the same texts drawn here: none
// when the message and informative text are the expected ones at the expected width.
int textMismatch(const QImage& shot, const QRect& alert, const AlertPicture& expected)
{
    int wrong = 0;
    for (int y = 0; y < expected.textBottom; ++y)
        for (int x = 0; x < expected.image.width(); ++x) {
            const QPoint on = alert.topLeft() + QPoint(x, y);
            wrong += !QRect(QPoint(0, 0), shot.size()).contains(on)
                || colourDistance(shot.pixelColor(on), expected.image.pixelColor(x, y)) > 40;
        }
    return wrong;
}

// "退出 Vorlith", the last item of the menu the tray icon opens, chosen once the menu takes the
// keys; true when the review alert is up.
bool quitFromTray()
{
    const std::optional<QPoint> icon = TrayPanel::dockedIcon();
    if (!icon) {
        ADD_FAILURE() << "no icon in the tray";
        return false;
    }
    const std::vector<ShownWindow> before = shownWindows();
    xdotool(at(*icon + QPoint(11, 11)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    if (!runUntil([&] { return menuAppeared(before).has_value() && keyboardGrabbedElsewhere(); }, 10s)) {
        ADD_FAILURE() << "the tray's menu never took the keyboard";
        return false;
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    return runUntil([] { return !alertWindow().isEmpty(); }, 10s);
}

// The alert once it has painted: its place, and the screen with it. A loaded machine may show
// it before it is placed or painted: looked at again until its texts are `expected`'s or 10 s
// have passed.
struct ShownAlert {
    QString id;
    QRect geometry;
    QImage shot;
};
ShownAlert shownAlert(const QString& step, const AlertPicture& expected)
{
    ShownAlert alert;
    runUntil(
        [&] {
            alert.id = alertWindow();
            alert.geometry = windowGeometry(alert.id);
            alert.shot = rootShot();
            return !alert.id.isEmpty() && windowGeometry(alert.id) == alert.geometry
                && textMismatch(alert.shot, alert.geometry, expected) == 0;
        },
        10s);
    Program::save(alert.shot, step);
    return alert;
}

} // namespace

TEST(CaptureRoadX11, QuittingReviewsTheKeptCaptureAndDiscardsOnRequest)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    const QPointF tail(100, 100), head(300, 200);
    // Esc keeps the capture: never output, so quitting asks.
    ASSERT_TRUE(program.keepCaptureWithArrow(tail, head));

    // "退出 Vorlith", the menu's last item; a menu not yet open when the keys came is opened again.
    pointTo(program.native(QPointF(400, 300)));
    const bool reviewed = program.chooseFromMenu({QStringLiteral("Up"), QStringLiteral("Return")},
                                                 [] { return !alertWindow().isEmpty(); });
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("9-quit-review"));
    ASSERT_TRUE(reviewed);
    ASSERT_TRUE(program.alertAnswerable());
    EXPECT_EQ(program.process.state(), QProcess::Running);

    // "返回处理" (Return): the kept capture comes back with its arrow.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() > 0; }, 10s));
    EXPECT_TRUE(program.screenShows((tail + head) / 2, markRed, QStringLiteral("10-back")));

    // SIGTERM over the overlays: the same review, above them.
    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
    ASSERT_TRUE(program.alertAnswerable());
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("11-sigterm-review"));
    EXPECT_EQ(program.process.state(), QProcess::Running);
    // "退出并丢弃".
    clickSecondButton(alertWindow(), program.scale);
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

TEST(CaptureRoadX11, QuittingWithPinsOfTheClipboardListsThemAndDiscardsOnRequest)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    ASSERT_TRUE(program.selectRegion(QPointF(60, 50), QPointF(260, 170)));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
    ASSERT_TRUE(runUntil([] { return clipboardPng().has_value(); }, 10s));

    // Two pins of the clipboard's image (F2): pins not yet output themselves, so the review lists
    // both as thumbnails ("未输出置顶图片").
    const auto pinsShown = [] {
        QByteArray out;
        X11Environment::server()->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                       QStringLiteral("vorlith")},
                                      &out);
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    };
    const int before = pinsShown();
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("F2")}), 0);
    ASSERT_TRUE(runUntil([&] { return pinsShown() > before; }, 10s));
    const int withOne = pinsShown();
    pointTo(program.native(QPointF(600, 400)));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("F2")}), 0);
    ASSERT_TRUE(runUntil([&] { return pinsShown() > withOne; }, 10s));
    QThread::msleep(300);

    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
    ASSERT_TRUE(program.alertAnswerable());
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("12-pins-review"));
    EXPECT_EQ(program.process.state(), QProcess::Running);
    // "退出并丢弃".
    const QString alert = alertWindow();
    const QRect placed = windowGeometry(alert);
    clickSecondButton(alert, program.scale);
    ASSERT_TRUE(program.process.waitForFinished(10000)) << [&] {
        Program::save(Program::screen(), QStringLiteral("12-pins-review-clicked"));
        QByteArray pointer;
        X11Environment::server()->run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")}, &pointer);
        const QRect after = windowGeometry(alert);
        return QStringLiteral("alert %1 at %2,%3 %4x%5, now %6,%7 %8x%9 (still shown: %10); pointer %11")
            .arg(alert).arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
            .arg(after.x()).arg(after.y()).arg(after.width()).arg(after.height())
            .arg(alertWindow()).arg(QString::fromUtf8(pointer).trimmed()).toStdString();
    }();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

namespace {

const QString pendingTitle = QStringLiteral("还有未复制或保存的内容");
QString pendingText(int count)
{
    return QStringLiteral("有%1张图片尚未完成输出。点击下方缩略图可返回处理；退出后无法找回，贴图下次启动也不会恢复。").arg(count);
}
const QString pinsTitle = QStringLiteral("关闭贴图并退出？");
QString pinsText(int count)
{
    return QStringLiteral("当前打开的%1张贴图已输出。下次启动时，这些窗口不会自动恢复。").arg(count);
}

// Another program's image on the clipboard: blue with a yellow block.
QByteArray clipboardImagePng()
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x66, 0xcc));
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 80; ++x)
            image.setPixelColor(x, y, QColor(0xff, 0xcc, 0x00));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
const QColor pinBlue(0x33, 0x66, 0xcc);

std::unique_ptr<X11ClipboardPeer> clipboardOwner(const QByteArray& target, const QByteArray& data)
{
    X11ClipboardPeer::Options offer;
    offer.offers = {{target, data}};
    auto owner = std::make_unique<X11ClipboardPeer>(offer);
    EXPECT_TRUE(owner->start(X11Environment::server()->display()));
    return owner;
}

// F2, once the program holds it, with the pointer at `near`; true when `count` pins are shown.
bool pinClipboard(const Program& program, QPointF near, std::size_t count)
{
    constexpr xcb_keycode_t f2 = 68;
    if (!runUntil([] { return OtherKeyGrabber().heldElsewhere(f2, 0); }, 20s)) {
        ADD_FAILURE() << "the program never took F2";
        return false;
    }
    pointTo(program.native(near));
    xdotool({QStringLiteral("key"), QStringLiteral("F2")});
    return runUntil([&] { return pinWindows().size() >= count; }, 10s);
}

// "复制" from a pin's context menu (its second of six items, clicked), with text on the
// clipboard before: the pin's own pixels come back from the clipboard.
bool copyPin(const QRect& pin)
{
    const auto text = clipboardOwner("UTF8_STRING", "not yet copied");
    const std::vector<ShownWindow> before = shownWindows();
    xdotool(at(pin.center()) + QStringList{QStringLiteral("click"), QStringLiteral("3")});
    std::optional<QRect> menu;
    // Open, and holding the pointer and keyboard as a menu does: a click before lands elsewhere.
    if (!runUntil([&] { return (menu = menuAppeared(before)).has_value() && keyboardGrabbedElsewhere(); }, 10s)) {
        ADD_FAILURE() << "the pin's menu never opened";
        return false;
    }
    const QPoint copy(menu->center().x(), menu->top() + menu->height() * 3 / 12);
    xdotool(at(copy) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    return runUntil(
        [] {
            const std::optional<QImage> png = clipboardPng();
            return png && png->size() == QSize(200, 120) && colourDistance(png->pixelColor(150, 100), pinBlue) <= 2;
        },
        10s);
}

} // namespace

// Pins of another program's image: one not yet output is listed for review; copied, the two
// pins only ask to be closed, with no list, and "关闭并退出" ends the program.
TEST(CaptureRoadX11, QuittingWithCopiedPinsOnlyAsksToCloseThem)
{
    Program program(true);
    ASSERT_TRUE(program.process.waitForStarted());
    ASSERT_TRUE(runUntil([] { return TrayPanel::dockedIcon().has_value(); }, 20s)) << TrayPanel::tree().toStdString();
    const auto image = clipboardOwner("image/png", clipboardImagePng());
    ASSERT_TRUE(pinClipboard(program, QPointF(120, 120), 1));

    // One pin, never output: listed with its thumbnail.
    ASSERT_TRUE(quitFromTray());
    ASSERT_TRUE(program.alertAnswerable());
    const AlertPicture listed = drawnAlert(pendingTitle, pendingText(1), QStringLiteral("退出并丢弃"), 1);
    const ShownAlert pending = shownAlert(QStringLiteral("13-one-pin-pending"), listed);
    EXPECT_LE(textMismatch(pending.shot, pending.geometry, listed), 0);
    EXPECT_FALSE(pixelsOf(pending.shot, pending.geometry, pinBlue).isEmpty()) << "no thumbnail of the pin";
    // "返回处理" (Return).
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(runUntil([] { return alertWindow().isEmpty(); }, 10s));
    std::vector<QRect> pins;
    ASSERT_TRUE(runUntil([&] { return (pins = pinWindows()).size() == 1; }, 10s)) << pins.size();

    // Copied, then a second pin of the copy, copied too.
    ASSERT_TRUE(copyPin(pins.front()));
    ASSERT_TRUE(pinClipboard(program, QPointF(420, 260), 2));
    ASSERT_TRUE(runUntil([&] { return (pins = pinWindows()).size() == 2; }, 10s)) << pins.size();
    const QRect second = *std::max_element(pins.begin(), pins.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    ASSERT_TRUE(copyPin(second));

    ASSERT_TRUE(quitFromTray());
    ASSERT_TRUE(program.alertAnswerable());
    const AlertPicture expected = drawnAlert(pinsTitle, pinsText(2), QStringLiteral("关闭并退出"), 0);
    const ShownAlert copied = shownAlert(QStringLiteral("14-two-pins-copied"), expected);
    EXPECT_LE(textMismatch(copied.shot, copied.geometry, expected), 0);
    // A wrong count would show: the check tells the texts apart.
    EXPECT_GT(textMismatch(copied.shot, copied.geometry, drawnAlert(pinsTitle, pinsText(3), QStringLiteral("关闭并退出"), 0)), 50);
    // No list: the alert is as tall as its texts and buttons, and shows no pin.
    EXPECT_EQ(copied.geometry.size(), expected.image.size());
    EXPECT_TRUE(pixelsOf(copied.shot, copied.geometry, pinBlue).isEmpty());
    EXPECT_EQ(program.process.state(), QProcess::Running);
    // "关闭并退出".
    clickSecondButton(copied.id, program.scale);
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

// The review's thumbnail of the kept capture, clicked: the capture comes back with its arrow and
// takes keys (R, the highlighter, then a highlight dragged).
TEST(CaptureRoadX11, AThumbnailOfTheQuitReviewReopensTheKeptCapture)
{
    Program program(true);
    ASSERT_TRUE(program.process.waitForStarted());
    ASSERT_TRUE(runUntil([] { return TrayPanel::dockedIcon().has_value(); }, 20s)) << TrayPanel::tree().toStdString();
    const QPointF tail(100, 100), head(300, 200);
    ASSERT_TRUE(program.keepCaptureWithArrow(tail, head));

    ASSERT_TRUE(quitFromTray());
    ASSERT_TRUE(program.alertAnswerable());
    const AlertPicture listed = drawnAlert(pendingTitle, pendingText(1), QStringLiteral("退出并丢弃"), 1);
    const ShownAlert review = shownAlert(QStringLiteral("15-thumbnail-review"), listed);
    EXPECT_LE(textMismatch(review.shot, review.geometry, listed), 0);
    // The thumbnail: the frozen picture's root colour inside the alert.
    const QRect thumbnail = pixelsOf(review.shot, review.geometry, root, 4);
    ASSERT_FALSE(thumbnail.isEmpty()) << "no thumbnail";
    EXPECT_GE(thumbnail.width(), int(60 * program.scale));
    xdotool(at(thumbnail.center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() > 0; }, 10s));
    EXPECT_TRUE(alertWindow().isEmpty());
    EXPECT_TRUE(program.screenShows((tail + head) / 2, markRed, QStringLiteral("16-thumbnail-reopened")));

    // R chooses the highlighter: a box dragged fills with its yellow over the frozen picture.
    ASSERT_TRUE(runUntil(keyboardGrabbedElsewhere, 10s)) << "the overlays never took the keyboard";
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("r")}), 0);
    const auto over = [](int mark, int under) { return qRound(mark * 0.35 + under * 0.65); };
    const QColor highlighted(over(255, root.red()), over(204, root.green()), over(0, root.blue()));
    const QPointF boxCentre(160, 200);
    const QPoint inBox = program.native(boxCentre) - nativeMonitor(0).topLeft();
    program.drag(QPointF(120, 170), QPointF(200, 230));
    ASSERT_TRUE(runUntil([&] { return colourDistance(Program::screen().pixelColor(inBox), highlighted) <= 16; }, 10s));
    EXPECT_TRUE(program.screenShows(boxCentre, highlighted, QStringLiteral("17-highlight")));

    // Kept again by Esc; SIGTERM reviews it, "退出并丢弃" ends the program.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
    ASSERT_TRUE(program.alertAnswerable());
    clickSecondButton(alertWindow(), program.scale);
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

namespace {

// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
void askToClose(const QString& window)
{
    const std::unique_ptr<XcbConnection> x = XcbConnection::open();
    ASSERT_TRUE(x);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.toULong());
    message.type = x->atom("WM_PROTOCOLS");
    message.data.data32[0] = x->atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x->get(), 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    XcbConnection::sync(x->get());
}

// The program's visible windows by name.
QString shownWindowNamed(const QString& name)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}, &out);
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

} // namespace

// Escape, and the close a window manager would send, on the quit review go back to the work:
// the kept capture opens again and the program goes on; only the button discards.
TEST(CaptureRoadX11, EscapeOrCloseOnTheQuitReviewGoesBackToTheCapture)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    const QPointF tail(100, 100), head(300, 200);
    ASSERT_TRUE(program.keepCaptureWithArrow(tail, head));

    // "退出 Vorlith" from the menu, then Escape.
    pointTo(program.native(QPointF(400, 300)));
    ASSERT_TRUE(program.chooseFromMenu({QStringLiteral("Up"), QStringLiteral("Return")}, [] { return !alertWindow().isEmpty(); }));
    ASSERT_TRUE(program.alertAnswerable());
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("18-review-before-escape"));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() > 0; }, 10s)) << "Escape did not go back";
    EXPECT_EQ(program.process.state(), QProcess::Running);
    EXPECT_TRUE(alertWindow().isEmpty());
    EXPECT_TRUE(program.screenShows((tail + head) / 2, markRed, QStringLiteral("19-back-after-escape")));

    // SIGTERM over the reopened capture: the review again, closed as a window manager would.
    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
    ASSERT_TRUE(program.alertAnswerable());
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("20-review-over-the-capture"));
    askToClose(alertWindow());
    ASSERT_TRUE(runUntil([] { return alertWindow().isEmpty(); }, 10s));
    QThread::msleep(300);
    EXPECT_EQ(program.process.state(), QProcess::Running) << "the close discarded the capture";
    EXPECT_GT(Program::overlaysShown(), 0);
    Program::save(Program::screen(), QStringLiteral("21-back-after-close"));

    // The button still discards.
    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
    ASSERT_TRUE(program.alertAnswerable());
    clickSecondButton(alertWindow(), program.scale);
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitCode(), 0);
}

// A notice shown while the save panel is open over a capture (a quit refused while the output
// waits, a pin request of another program) leaves the panel above the capture it belongs to,
// as the server stacks them.
TEST(CaptureRoadX11, ANoticeKeepsTheSavePanelAboveTheCapture)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    ASSERT_TRUE(program.selectRegion(QPointF(60, 50), QPointF(360, 250)));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}), 0);
    QString panel;
    ASSERT_TRUE(runUntil([&] { return !(panel = shownWindowNamed(QStringLiteral("^保存截图$"))).isEmpty(); }, 10s));
    QThread::msleep(300);

    // Every overlay stands below the panel on the server.
    const auto panelAboveTheCapture = [&] {
        const std::vector<quint64> stacking = rootStacking();
        const auto place = [&](quint64 id) { return std::find(stacking.begin(), stacking.end(), id) - stacking.begin(); };
        const auto panelAt = place(panel.toULongLong());
        if (panelAt >= qsizetype(stacking.size()))
            return false;
        for (const ShownWindow& window : shownWindows())
            if (window.overrideRedirect && window.geometry.width() == nativeMonitor(0).width() && place(window.id.toULongLong()) > panelAt)
                return false;
        return true;
    };
    ASSERT_TRUE(panelAboveTheCapture());

    const auto noticeShown = [](const std::vector<ShownWindow>& before) {
        return [before] {
            for (const ShownWindow& window : shownWindows()) {
                const bool old = std::any_of(before.begin(), before.end(), [&](const ShownWindow& was) { return was.id == window.id; });
                if (!old && window.overrideRedirect && window.geometry.width() < 800)
                    return true;
            }
            return false;
        };
    };
    // A quit while the panel waits is refused with a notice.
    std::vector<ShownWindow> before = shownWindows();
    program.process.terminate();
    ASSERT_TRUE(runUntil(noticeShown(before), 10s)) << "no notice";
    QThread::msleep(300);
    Program::save(rootShot(), QStringLiteral("22-notice-over-the-save-panel"));
    EXPECT_EQ(program.process.state(), QProcess::Running);
    EXPECT_TRUE(panelAboveTheCapture()) << "the notice buried the panel";

    // A pin request of another program while the capture is busy: its notice, the same stacking.
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("a.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(image));
    before = shownWindows();
    TestProcess pin;
    pin.setProcessEnvironment(program.process.processEnvironment());
    pin.start(QStringLiteral(VORLITH_PROGRAM), {QStringLiteral("--pin"), image});
    ASSERT_TRUE(pin.waitForFinished(10000));
    EXPECT_EQ(pin.exitCode(), 1) << "a request the busy program refused";
    ASSERT_TRUE(runUntil(noticeShown(before), 10s)) << "no notice";
    QThread::msleep(300);
    Program::save(rootShot(), QStringLiteral("23-pin-notice-over-the-save-panel"));
    EXPECT_TRUE(panelAboveTheCapture()) << "the notice buried the panel";

    // The panel still takes its keys: Escape cancels it, a second Escape ends the capture.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return shownWindowNamed(QStringLiteral("^保存截图$")).isEmpty(); }, 10s));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    EXPECT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));
}
