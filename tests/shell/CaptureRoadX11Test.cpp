// The capture road as a user takes it through the vorlith program, under a private X server
// with openbox: F1, a region dragged, the arrow tool by its key and an arrow dragged, Ctrl+C,
// and the clipboard read back by another program (xclip). Each step's screen is saved as
// build/test-output/capture-road-x11-<configuration>-*.png.
#include "editor/Xdotool.h"
#include "harness/ClipboardImage.h"
#include "support/ProgramHome.h"
#include "support/X11ClipboardPeer.h"
#include "support/ScreenColours.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"
#include "../platform/X11CaptureHelpers.h"

#include <functional>
#include <QDir>
#include <QFile>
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


// The program in a private home, and what the user does with it.
struct Program {
    ProgramHome home;
    QProcess process;
    const double scale = options().scale;

    Program()
    {
        X11Environment::server()->run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), root.name()});
        process.setProcessEnvironment(home.environment(X11Environment::server()->display()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VORLITH_PROGRAM), {});
    }

    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    // Display points of the first monitor as the server's pixels.
    QPoint native(QPointF points) const { return (points * scale).toPoint() + nativeMonitor(0).topLeft(); }

    // Visible override-redirect windows of the program as wide as a monitor: the overlays.
    static int overlaysShown()
    {
        QByteArray out;
        X11Environment::server()->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                       QStringLiteral("vorlith")},
                                      &out);
        int shown = 0;
        for (const QString& id : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QByteArray info;
            X11Environment::server()->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, &info);
            const QString text = QString::fromUtf8(info);
            const int width = text.section(QStringLiteral("Width: "), 1).section(QLatin1Char('\n'), 0, 0).toInt();
            if (width == nativeMonitor(0).width() && text.contains(QStringLiteral("Override Redirect State: yes")))
                ++shown;
        }
        return shown;
    }

    // Presses F1 once the program has its hot key, until the overlays are up.
    bool capture()
    {
        return runUntil(
            [&] {
                xdotool({QStringLiteral("key"), QStringLiteral("F1")});
                return runUntil([] { return overlaysShown() > 0; }, 1500ms);
            },
            20s);
    }

    void drag(QPointF from, QPointF to) const
    {
        QStringList arguments = at(native(from)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 8; ++step)
            arguments += at(native(from + (to - from) * step / 8.0));
        arguments += {QStringLiteral("mouseup"), QStringLiteral("1")};
        ASSERT_EQ(xdotool(arguments), 0);
    }

    // Drags an arrow (the arrow tool chosen) until its red shows halfway; a drag that began
    // before the tool was taken is tried again.
    bool drawArrow(QPointF tail, QPointF head) const
    {
        const QPoint shaft = native((tail + head) / 2) - nativeMonitor(0).topLeft();
        return runUntil(
            [&] {
                drag(tail, head);
                return runUntil([&] { return colourDistance(nearestTo(screen(), shaft, markRed, 3), markRed) <= 24; }, 2s);
            },
            10s);
    }

    // A second start opens the running program's menu at the pointer.
    bool openMenu() const
    {
        QProcess second;
        second.setProcessEnvironment(process.processEnvironment());
        second.start(QStringLiteral(VORLITH_PROGRAM), {});
        if (!second.waitForFinished(5000) || second.exitCode() != 0)
            return false;
        QThread::msleep(300);
        return true;
    }

    // Opens the menu and types `keys` into it until `happened` holds: on a loaded machine the
    // menu may not be open yet when the keys come, and is then opened again.
    bool chooseFromMenu(const QStringList& keys, const std::function<bool()>& happened) const
    {
        return runUntil(
            [&] {
                if (happened())
                    return true;
                if (!openMenu())
                    return false;
                xdotool(QStringList{QStringLiteral("key")} + keys);
                return runUntil(happened, 3s);
            },
            20s);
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
    xdotool(at(program.native(QPointF(20, 20))));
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

    // The arrow tool by its key, then an arrow dragged inside the selection.
    QThread::msleep(100); // the release settles the selection's commit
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
    xdotool(at(program.native(QPointF(400, 300))));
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
        QThread::msleep(300);
        const QImage after = screenAt(1)->grabWindow(0).toImage();
        saveTestImage(after, QStringLiteral("capture-road-x11-%1-7-other-monitor").arg(configName()));
        EXPECT_EQ(before.pixelColor(150, 120), after.pixelColor(150, 120));
    }
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));

    // A capture from the menu: the menu is gone before the screens are frozen.
    const QPoint menuAt = program.native(QPointF(500, 400));
    xdotool(at(menuAt));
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

TEST(CaptureRoadX11, AMonitorChangedDuringACaptureEndsItKeptAndSaysSo)
{
    if (QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs two monitors";
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    xdotool(at(program.native(QPointF(20, 20))));
    ASSERT_TRUE(program.capture());
    program.drag(QPointF(60, 50), QPointF(360, 250));
    QThread::msleep(100);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("e")}), 0);
    const QPointF shaft(200, 145);
    ASSERT_TRUE(program.drawArrow(QPointF(100, 90), QPointF(300, 200)));

    // The second monitor shrinks while the capture is open.
    const QRect second = nativeMonitor(1);
    const auto alertShown = [] {
        QByteArray out;
        X11Environment::server()->run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                       QStringLiteral("^Vorlith$")},
                                      &out);
        return !out.trimmed().isEmpty();
    };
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
    QThread::msleep(500);
    xdotool(at(program.native(QPointF(400, 300))));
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
    xdotool(at(program.native(QPointF(20, 20))));
    ASSERT_TRUE(program.capture());
    const QRectF selection(40, 40, 200, 120);
    program.drag(selection.topLeft(), selection.bottomRight());
    QThread::msleep(200);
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

// The program's visible alert window ("Vorlith"), as an X window id; 0 when none.
QString alertWindow()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Vorlith$")},
                                  &out);
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

// Clicks the alert's second button: left of the default one in the bottom-right corner.
void clickSecondButton(const QString& window, double scale)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &out);
    QHash<QString, int> geometry;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        geometry.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    const QPoint button(geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) - int(149 * scale),
                        geometry.value(QStringLiteral("Y")) + geometry.value(QStringLiteral("HEIGHT")) - int(31 * scale));
    xdotool(at(button) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

TEST(CaptureRoadX11, QuittingReviewsTheKeptCaptureAndDiscardsOnRequest)
{
    Program program;
    ASSERT_TRUE(program.process.waitForStarted());
    xdotool(at(program.native(QPointF(20, 20))));
    ASSERT_TRUE(program.capture());
    program.drag(QPointF(60, 50), QPointF(360, 250));
    QThread::msleep(200);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("e")}), 0);
    const QPointF tail(100, 100), head(300, 200);
    ASSERT_TRUE(program.drawArrow(tail, head));
    // Esc keeps the capture: never output, so quitting asks.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() == 0; }, 10s));

    // "退出 Vorlith", the menu's last item; a menu not yet open when the keys came is opened again.
    xdotool(at(program.native(QPointF(400, 300))));
    const bool reviewed = program.chooseFromMenu({QStringLiteral("Up"), QStringLiteral("Return")},
                                                 [] { return !alertWindow().isEmpty(); });
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("9-quit-review"));
    ASSERT_TRUE(reviewed);
    EXPECT_EQ(program.process.state(), QProcess::Running);

    // "返回处理" (Return): the kept capture comes back with its arrow.
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(runUntil([] { return Program::overlaysShown() > 0; }, 10s));
    EXPECT_TRUE(program.screenShows((tail + head) / 2, markRed, QStringLiteral("10-back")));

    // SIGTERM over the overlays: the same review, above them.
    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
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
    xdotool(at(program.native(QPointF(20, 20))));
    ASSERT_TRUE(program.capture());
    program.drag(QPointF(60, 50), QPointF(260, 170));
    QThread::msleep(200);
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
    xdotool(at(program.native(QPointF(600, 400))));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("F2")}), 0);
    ASSERT_TRUE(runUntil([&] { return pinsShown() > withOne; }, 10s));
    QThread::msleep(300);

    program.process.terminate();
    ASSERT_TRUE(runUntil([] { return !alertWindow().isEmpty(); }, 10s));
    QThread::msleep(300);
    Program::save(Program::screen(), QStringLiteral("12-pins-review"));
    EXPECT_EQ(program.process.state(), QProcess::Running);
    // "退出并丢弃".
    clickSecondButton(alertWindow(), program.scale);
    ASSERT_TRUE(program.process.waitForFinished(10000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}
