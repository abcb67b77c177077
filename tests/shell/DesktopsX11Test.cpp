// Window picking and the keyboard given back, through the vorlith program under the window
// manager the server's configuration names. icewm frames its clients in override-redirect
// windows and keeps its own record of the active window, which our override-redirect overlays
// never change: a request to activate the window it records is ignored. openbox does neither.
#include "editor/Xdotool.h"
#include "harness/ClipboardImage.h"
#include "platform/x11/XcbConnection.h"
#include "support/ProgramHome.h"
#include "support/ProgramWindows.h"
#include "support/ScreenColours.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"
#include "../platform/X11CaptureHelpers.h"
#include "support/TestProcess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

// The program beside a window of another process that the user works in.
struct Desktop {
    ProgramHome home;
    TrayPanel tray;
    ForeignWindow other{QRect(300, 200, 400, 300), orange};
    TestProcess process;

    Desktop()
    {
        const QProcessEnvironment environment = home.environment(X11Environment::server()->display());
        // icewm brings a tray of its own; without one the program says so, and that alert would
        // take the keyboard.
        if (options().windowManagerProgram != "icewm") {
            EXPECT_TRUE(tray.start(environment));
        }
        EXPECT_TRUE(other.ready());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VORLITH_PROGRAM), {});
        EXPECT_TRUE(process.waitForStarted());
    }

    ~Desktop()
    {
        endProcess(process);
    }

    static int overlaysShown() { return programOverlaysShown(nativeMonitor(0).width()); }

    static bool capture() { return captureByF1(nativeMonitor(0).width()); }

    QPoint otherCentre() const { return other.nativeRect().center(); }

    static void save(const QString& step)
    {
        saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                      QStringLiteral("desktops-x11-%1-%2")
                          .arg(QString::fromStdString(options().windowManagerProgram), step));
    }
};

// The child of the root that holds the window (its window manager's frame) and where it stands.
struct TopLevel {
    quint32 window = 0;
    QRect bounds;
};

std::optional<TopLevel> topLevelOf(quint32 window)
{
    const std::unique_ptr<XcbConnection> connection = XcbConnection::open();
    if (!connection)
        return std::nullopt;
    const xcb_window_t top = connection->topLevelOf(window);
    xcb_connection_t* c = connection->get();
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (top == XCB_WINDOW_NONE || !geometry)
        return std::nullopt;
    const int border = geometry->border_width;
    return TopLevel{top, QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border)};
}

// F1 with the pointer at `point`, a click there and Ctrl+C: what the click picked, as copied.
// The hover is seen to pick `picked` (server pixels) before the click.
std::optional<QImage> pickAndCopy(QPoint point, const QRect& picked, const QString& step)
{
    pointTo(point);
    if (!Desktop::capture())
        return std::nullopt;
    // A move: the hover picks what is under the pointer, and its handles show at the top corners
    // (the loupe beside the pointer may cover a lower one).
    pointTo(point + QPoint(4, 4));
    const bool hovered = runUntil(
        [&] { return selectionHandleShownAt(picked.topLeft()) && selectionHandleShownAt(picked.topRight()); }, 10s);
    Desktop::save(step);
    if (!hovered) {
        ADD_FAILURE() << "the hover showed no pick at " << picked.x() << "," << picked.y() << " " << picked.width() << "×"
                      << picked.height();
        return std::nullopt;
    }
    // The click and Ctrl+C reach the overlay in order after the move.
    xdotool(at(point + QPoint(4, 4)) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    // The capture ends once the copy is done.
    if (!runUntil([] { return Desktop::overlaysShown() == 0; }, 10s))
        return std::nullopt;
    std::optional<QImage> copied;
    runUntil(
        [&] {
            copied = clipboardPng();
            return copied.has_value();
        },
        5s);
    return copied;
}

} // namespace

// The window under the pointer is picked with the frame its window manager drew around it, and a
// click and Ctrl+C copy exactly that; the desktop's panel (icewm's task bar, which icewm frames
// like a client but does not list as one; the trayer panel under openbox) is never picked.
TEST(DesktopsX11, AClickPicksAnotherProgramsWindowWithItsFrameButNoPanel)
{
    Desktop desktop;
    const std::optional<TopLevel> frame = topLevelOf(desktop.other.id());
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->bounds.contains(desktop.other.nativeRect())) << "not framed";
    std::optional<QImage> copied = pickAndCopy(desktop.otherCentre(), frame->bounds, QStringLiteral("1-window-picked"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), frame->bounds.size())
        << copied->width() << "×" << copied->height() << " copied, the frame " << frame->bounds.width() << "×"
        << frame->bounds.height();
    const QPoint centre = desktop.otherCentre() - frame->bounds.topLeft();
    EXPECT_LE(colourDistance(copied->pixelColor(centre), QColor::fromRgb(orange)), 8);

    // Over the panel nothing is picked: the whole screen is.
    const QRect monitor = nativeMonitor(0);
    const QPoint panel = options().windowManagerProgram == "icewm" ? QPoint(monitor.center().x(), monitor.bottom() - 12)
                                                                   : QPoint(monitor.right() - 8, monitor.top() + 12);
    copied = pickAndCopy(panel, monitor, QStringLiteral("2-over-the-panel"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), monitor.size()) << copied->width() << "×" << copied->height() << " copied";
}

// Whichever way a capture ends, the window the user typed in before has the keyboard again.
TEST(DesktopsX11, TheWindowThatHadTheKeyboardHasItAgainAfterACapture)
{
    Desktop desktop;
    const std::optional<TopLevel> frame = topLevelOf(desktop.other.id());
    ASSERT_TRUE(frame);
    for (const QString& ending : {QStringLiteral("ctrl+c"), QStringLiteral("Escape")}) {
        SCOPED_TRACE(ending.toStdString());
        // The user clicks into the window, which takes the keyboard.
        ASSERT_TRUE(runUntil(
            [&] {
                xdotool(at(desktop.otherCentre()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
                return runUntil([&] { return focusedTopLevel() == frame->window; }, 2s);
            },
            10s));
        pointTo(QPoint(20, 20));
        ASSERT_TRUE(Desktop::capture());
        QStringList drag = at(QPoint(100, 100)) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int step = 1; step <= 6; ++step)
            drag += at(QPoint(100 + 30 * step, 100 + 20 * step));
        drag += {QStringLiteral("mouseup"), QStringLiteral("1")};
        ASSERT_EQ(xdotool(drag), 0);
        // The region dragged shows its handle at the far corner before the key ends the capture.
        ASSERT_TRUE(runUntil([] { return selectionHandleShownAt(QPoint(280, 220)); }, 10s)) << "no region dragged";
        xdotool({QStringLiteral("key"), ending});
        ASSERT_TRUE(runUntil([] { return Desktop::overlaysShown() == 0; }, 10s));
        EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == frame->window; }, 5s))
            << "the focus is on " << focusedTopLevel() << ", not " << frame->window;
        Desktop::save(QStringLiteral("2-after-") + ending);
    }
}
