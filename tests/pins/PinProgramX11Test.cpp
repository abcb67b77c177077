// Pins of the vorlith program as a user meets them: on two monitors under openbox, the screen a
// new pin goes to (the active window's, else the pointer's), the windows around a pin when its
// monitor goes away, an edited pin's windows as task bars see them, and the presses every drawn
// part of a pin takes (its handles, its new part after a capture); under openbox and picom with
// its shadows on and unfocused windows dimmed, a pin's and a toast's pixels, on screen and in a
// capture. The pin's windows are found on the server by their roles.
#include "app/base/AppIcon.h"
#include "app/pins/PinEnvironment.h"
#include "editor/Xdotool.h"
#include "harness/ClipboardImage.h"
#include "platform/FloatingWindowsFactory.h"
#include "platform/x11/XcbConnection.h"
#include "support/ProgramWindows.h"
#include "support/RunningProgram.h"
#include "support/ServerCondition.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

const QRect leftMonitor(0, 0, 1920, 1080);
const QRect rightMonitor(1920, 0, 1920, 1080);

// One pin's windows by the last part of their roles ("image", "decoration" …).
std::map<QString, PinWindow> pinWindows()
{
    std::map<QString, PinWindow> found;
    for (const auto& [role, window] : pinWindowsByRole())
        found[role.section(QLatin1Char('.'), -1)] = window;
    return found;
}

std::optional<QRect> pinImage()
{
    const std::map<QString, PinWindow> windows = pinWindows();
    const auto image = windows.find(QStringLiteral("image"));
    return image == windows.end() ? std::nullopt : std::optional(image->second.rect);
}

QString activeWindow()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}, &out);
    return QString::fromLatin1(out).section(QLatin1Char('#'), 1).trimmed();
}

// Another program's window, on the right monitor unless told, which the user works in.
struct Application {
    QWidget window;

    explicit Application(const QRect& place = QRect(rightMonitor.left() + 300, 300, 500, 300))
    {
        window.setWindowTitle(QStringLiteral("elsewhere"));
        window.setGeometry(place);
        window.show();
        EXPECT_TRUE(runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId())});
        EXPECT_TRUE(runUntil([&] { return activeWindow().toULongLong(nullptr, 16) == window.winId(); }));
    }
};

// What a window manager says when no window is active. (Openbox under test keeps a window of
// its own named active once the last client's window has gone.)
void noActiveWindow()
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    const xcb_window_t none = XCB_WINDOW_NONE;
    xcb_change_property(xcb->get(), XCB_PROP_MODE_REPLACE, xcb->root(), xcb->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                        32, 1, &none);
    XcbConnection::sync(xcb->get());
}

QString writeImage(QColor colour = QColor(230, 120, 40), QSize size = QSize(400, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(testOutputDir()).filePath(QStringLiteral("pin-program-%1.png").arg(QCoreApplication::applicationPid()));
    image.save(path);
    return path;
}

} // namespace

// A new pin goes to the screen the user works on: the active window's, else the pointer's;
// wherever the pointer is, and whether F2 or another program (`--pin`) asks.
X11_TEST_WHERE(PinProgramX11, NewPinsGoToTheScreenTheUserWorksOn, "two monitors", options.monitors == 2)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const QString file = writeImage();
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    struct Case {
        const char* name;
        bool activeApplication;
        QPoint pointer;
        bool hotKey;
    };
    const Case cases[] = {
        {"F2, the application and the pointer on the right", true, rightMonitor.center(), true},
        {"--pin, the application on the right, the pointer on the left", true, leftMonitor.center(), false},
        {"--pin, no active window, the pointer on the right", false, rightMonitor.center(), false},
    };
    for (const Case& c : cases) {
        RunningProgram program(VORLITH_PROGRAM);
        std::optional<Application> application;
        if (c.activeApplication)
            application.emplace();
        else
            noActiveWindow();
        pointTo(c.pointer);
        if (c.hotKey) {
            QGuiApplication::clipboard()->setImage(QImage(file));
            ASSERT_TRUE(RunningProgram::holdsF2()) << "the program never took F2";
            xdotool({QStringLiteral("key"), QStringLiteral("F2")});
        } else {
            ASSERT_TRUE(program.pinFile(file)) << c.name;
        }
        // Where the image stands the moment it is on the screen: the program places it before
        // it shows it.
        std::optional<QRect> shown;
        ASSERT_TRUE(runUntil([&] { return (shown = pinImage()).has_value(); }, 10s)) << c.name;
        const QRect image = *shown;
        EXPECT_TRUE(rightMonitor.contains(image)) << c.name << ": the pin stands at " << image.x() << "," << image.y();
        program.saveScreens(QStringLiteral("pin-program-placed-%1").arg(int(&c - cases)));
    }
}

// A pin on the right monitor, which goes: the window manager moves the image onto the
// remaining one, and the ring, the badge and the strip stand around it where it is.
X11_TEST_WHERE(PinProgramX11, WindowsAroundAPinFollowItWhenItsMonitorGoes,
               "two monitors", options.monitors == 2)
{
    const QString file = writeImage();
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    RunningProgram program(VORLITH_PROGRAM);
    {
        Application application;
        pointTo(rightMonitor.center());
        ASSERT_TRUE(program.pinFile(file));
    }
    ASSERT_TRUE(runUntil([] { return pinImage() && rightMonitor.contains(*pinImage()); }, 30s));
    pointTo(QPoint(5, 5));

    XvfbServer& server = *X11Environment::server();
    server.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("VORLITH-2")});
    struct GiveBack {
        ~GiveBack()
        {
            X11Environment::server()->run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("VORLITH-2"),
                                                                     QStringLiteral("1920/508x1080/286+1920+0"),
                                                                     QStringLiteral("none")});
            runUntil([] { return QGuiApplication::screens().size() == 2; }, 5s);
        }
    } giveBack;
    ASSERT_TRUE(runUntil([] { return pinImage() && pinImage()->left() < leftMonitor.right(); }, 10s));
    // Around the image wherever it ended: the ring 44 out, the badge 8 in, the strip 7 in from
    // the top (and kept inside the screen).
    const auto aroundImage = [] {
        const std::map<QString, PinWindow> windows = pinWindows();
        if (!windows.count(QStringLiteral("image")) || !windows.count(QStringLiteral("decoration"))
            || !windows.count(QStringLiteral("scale")) || !windows.count(QStringLiteral("actions")))
            return false;
        const QRect image = windows.at(QStringLiteral("image")).rect;
        return windows.at(QStringLiteral("decoration")) == image.adjusted(-44, -44, 44, 44)
            && windows.at(QStringLiteral("scale")).rect.topLeft() == image.topLeft() + QPoint(8, 8)
            && windows.at(QStringLiteral("actions")).rect.top() == image.top() + 7;
    };
    EXPECT_TRUE(runUntil(aroundImage, 5s)) << [] {
        std::string text;
        for (const auto& [role, window] : pinWindows())
            text += role.toStdString() + " " + std::to_string(window.rect.x()) + "," + std::to_string(window.rect.y()) + " ";
        return text;
    }();
    program.saveScreens(QStringLiteral("pin-program-monitor-gone"));
}

// The screen a new pin goes to is that of our window with the keyboard as the server has it:
// About closed on the right monitor stays Qt's focus window for a while, and a pin asked for at
// that moment went right although the user works on the left.
X11_TEST_WHERE(PinProgramX11, AWindowOfOursThatHasJustHiddenIsNotWhereNewPinsGo,
               "two monitors", options.monitors == 2)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const PinEnvironment environment = PinEnvironment::system(FloatingWindowsFactory::make(), nullptr);
    pointTo(leftMonitor.center());
    ASSERT_TRUE(runUntil([] { return leftMonitor.contains(QCursor::pos()); }));
    QWidget about;
    about.setGeometry(QRect(rightMonitor.center(), QSize(360, 246)));
    about.show();
    about.activateWindow();
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::focusWindow() == about.windowHandle(); }, 5s));
    ASSERT_TRUE(runUntil([&] {
        const std::optional<DisplayScreen> shown = environment.mainScreen();
        return shown && toQRectF(shown->frame).toRect() == rightMonitor;
    })) << "the screen of our window with the keyboard";

    about.hide();
    ASSERT_EQ(QGuiApplication::focusWindow(), about.windowHandle()) << "Qt has already let the hidden window go";
    const std::optional<DisplayScreen> screen = environment.mainScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(toQRectF(screen->frame).toRect(), leftMonitor) << "a new pin would go to the hidden window's screen";
}

namespace {

bool nearColour(QRgb pixel, QColor wanted, int tolerance = 3)
{
    return std::abs(qRed(pixel) - wanted.red()) <= tolerance && std::abs(qGreen(pixel) - wanted.green()) <= tolerance
        && std::abs(qBlue(pixel) - wanted.blue()) <= tolerance;
}

std::string colourText(QRgb pixel)
{
    return std::to_string(qRed(pixel)) + "," + std::to_string(qGreen(pixel)) + "," + std::to_string(qBlue(pixel));
}

// The program's icon, as the windows' `_NET_WM_ICON` carries it (alpha kept apart; the way
// through Qt's premultiplied pixmaps may move a translucent edge by a step).
bool isProgramIcon(const QImage& icon)
{
    const QImage wanted = appIcon().convertToFormat(QImage::Format_ARGB32);
    if (icon.size() != wanted.size())
        return false;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb a = icon.pixel(x, y);
            const QRgb b = wanted.pixel(x, y);
            if (std::abs(qAlpha(a) - qAlpha(b)) > 1 || (qAlpha(b) == 255 && !nearColour(a, QColor(b), 1)))
                return false;
        }
    return true;
}

// Four points just outside a window, one beside the middle of each side.
std::vector<QPoint> around(const QRect& window)
{
    const QPoint c = window.center();
    return {QPoint(window.left() - 4, c.y()), QPoint(window.right() + 4, c.y()), QPoint(c.x(), window.top() - 4),
            QPoint(c.x(), window.bottom() + 4)};
}

// A toast of the program: an override-redirect window as high as a toast's body and margins,
// fully faded in (Qt drops `_NET_WM_WINDOW_OPACITY` at full opacity).
std::optional<QRect> toastShown()
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return std::nullopt;
    xcb_connection_t* c = xcb->get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, xcb->root()), nullptr));
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = xcb_query_tree_children(tree.get())[i];
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (attributes && geometry && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && geometry->height == 40 + 2 * 24 && geometry->width >= 150 + 2 * 24) {
            XcbReply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, xcb->atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (opacity && xcb_get_property_value_length(opacity.get()) == 4
                && *static_cast<const uint32_t*>(xcb_get_property_value(opacity.get())) != 0xFFFFFFFF)
                continue;
            return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        }
    }
    return std::nullopt;
}

// The primary screen once the compositor has stopped changing it: two grabs a frame apart
// agree (a window just mapped or faded in is painted, with whatever shadow falls from it).
QImage settledScreen(const QRect& area = {})
{
    const auto grab = [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return (area.isEmpty() ? screen->grabWindow(0) : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()))
            .toImage();
    };
    QImage last = grab();
    runUntil(
        [&] {
            spin(20ms);
            QImage now = grab();
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        5s);
    return last;
}

// On a failed edit: the screens saved, and where the pin's windows and the pointer stand.
std::string describe(const RunningProgram& program)
{
    program.saveScreens(QStringLiteral("pin-program-edit-failed"));
    std::string text;
    for (const auto& [role, window] : pinWindows())
        text += role.toStdString() + " " + std::to_string(window.rect.x()) + "," + std::to_string(window.rect.y()) + " "
            + std::to_string(window.rect.width()) + "x" + std::to_string(window.rect.height()) + "; ";
    const QPoint pointer = QCursor::pos();
    return text + "pointer " + std::to_string(pointer.x()) + "," + std::to_string(pointer.y());
}

// The top-level window under the pointer, as the server has it.
xcb_window_t windowUnderPointer()
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return XCB_WINDOW_NONE;
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(xcb->get(), xcb_query_pointer(xcb->get(), xcb->root()), nullptr));
    return pointer ? pointer->child : xcb_window_t(XCB_WINDOW_NONE);
}

// The pin shows its picture (writeImage's orange) and its strip is up: from then on it takes
// the strip's clicks and the pointer's.
bool pinShowsItself()
{
    const std::optional<QRect> image = pinImage();
    return image && pinWindows().count(QStringLiteral("actions")) > 0
        && nearColour(
               QGuiApplication::primaryScreen()->grabWindow(0, image->center().x(), image->center().y(), 1, 1).toImage().pixel(0, 0),
               QColor(230, 120, 40));
}

// The first button of the pin's strip (edit, or "Done" while editing) clicked once the strip
// stands under the pointer on the server: a window manager raises a pin's image when it maps or focuses it, the strip follows it a moment
// later, and a click in that moment lands on the image.
void clickEditButton()
{
    const std::map<QString, PinWindow> windows = pinWindows();
    ASSERT_TRUE(windows.count(QStringLiteral("actions")));
    const PinWindow strip = windows.at(QStringLiteral("actions"));
    pointTo(strip.rect.topLeft() + QPoint(19, 19));
    ASSERT_TRUE(runUntil([&] { return windowUnderPointer() == strip.id; }, 10s)) << "the strip never stood under the pointer";
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// A window of the test seen as drawn whether it has the focus or not (picom dims the others).
void keepOpaque(QWidget& window)
{
    xcb_connection_t* c = XcbConnection::qtConnection();
    const uint32_t whole = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
                        XcbConnection::internAtom(c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &whole);
    XcbConnection::sync(c);
}

// A pale pin in the middle of the primary screen over a window of one colour that covers nearly
// all of it: short of the whole screen, since a window manager may take an undecorated window
// that covers it for a full-screen one, above every other.
struct PalePinOver {
    const QColor pale{255, 255, 224};
    QWidget backdrop;
    const QString file = writeImage(pale);
    std::optional<RunningProgram> program;
    bool toastsStay = false;

    // `opaque`: the backdrop is seen as drawn without the focus too (picom dims the others).
    PalePinOver(QColor behind, bool opaque)
    {
        backdrop.setWindowFlags(Qt::FramelessWindowHint);
        QPalette palette;
        palette.setColor(QPalette::Window, behind);
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        if (opaque)
            keepOpaque(backdrop);
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(40, 40, -40, -40));
    }
    ~PalePinOver()
    {
        program.reset();
        QFile::remove(file);
    }

    // The backdrop shown, then the pin asked for with the pointer in the middle.
    testing::AssertionResult pin()
    {
        backdrop.show();
        if (!runUntil([&] { return backdrop.windowHandle() && backdrop.windowHandle()->isExposed(); }))
            return testing::AssertionFailure() << "the backdrop never showed";
        program.emplace(VORLITH_PROGRAM, toastsStay);
        pointTo(QGuiApplication::primaryScreen()->geometry().center());
        return program->pinFile(file);
    }
};

} // namespace

// Every window of a pin stays out of the task bar and the pager, as its image does, also when
// its toolbar's panel is shown again for a second edit (a window manager erases the states of a
// window it lets go). icewm showed the panel as a task "Vorlith" asking for attention. The panel and the save panel, which the window manager manages, carry the
// program's icon in their title bars and task buttons.
X11_TEST_WHERE(PinProgramX11, AnEditedPinsWindowsStayOutOfTheTaskBarAndCarryTheIcon,
               "under openbox and icewm", !options.picom)
{
    const QString file = writeImage();
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    RunningProgram program(VORLITH_PROGRAM);
    ASSERT_TRUE(program.pinFile(file));
    ASSERT_TRUE(runUntil(pinShowsItself, 30s));
    const auto editorShown = [] { return pinWindows().count(QStringLiteral("editor")) > 0; };
    for (int edit = 0; edit < 2; ++edit) {
        SCOPED_TRACE(edit == 0 ? "first edit" : "second edit");
        if (edit > 0) {
            clickEditButton(); // "Done"
            ASSERT_TRUE(runUntil([&] { return !editorShown(); }, 10s)) << describe(program);
            ASSERT_TRUE(runUntil([] { return pinWindows().count(QStringLiteral("actions")) > 0; }, 10s));
        }
        clickEditButton();
        ASSERT_TRUE(runUntil(editorShown, 10s)) << describe(program);
        const std::map<QString, PinWindow> windows = pinWindows();
        for (const char* role : {"image", "editor"})
            for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
                EXPECT_TRUE(runUntil([&] { return hasWindowState(windows.at(QString::fromLatin1(role)).id, state); }, 2s))
                    << role << " lacks " << state;
        EXPECT_TRUE(isProgramIcon(windowIcon(windows.at(QStringLiteral("editor")).id))) << "the toolbar's panel";
    }
    program.saveScreens(QStringLiteral("pin-program-edited"));

    // The save panel of the edited pin: Ctrl+S once the image window is the active one.
    const uint image = pinWindows().at(QStringLiteral("image")).id;
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(image)});
    ASSERT_TRUE(runUntil([&] { return activeWindow().toUInt(nullptr, 16) == image; }, 10s));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    QString panel;
    ASSERT_TRUE(runUntil(
        [&] {
            QByteArray out;
            X11Environment::server()->run(QStringLiteral("xdotool"),
                                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^保存截图$")},
                                          &out);
            panel = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
            return !panel.isEmpty();
        },
        10s));
    EXPECT_TRUE(isProgramIcon(windowIcon(panel.toUInt()))) << "the save panel";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}

// Under picom with its shadows on, a pin and a toast look as they do without it. picom draws a
// shadow under every window that does not opt out: the ring's, which leaves out the image, fell
// on the image (a pale pin read a quarter of its light), the resize panels each sat in a square
// of shadow, and a toast in a rectangle of it around its own rounded card.
X11_TEST_WHERE(PinProgramX11, APinAndAToastCarryNoShadowOfTheCompositor, "picom's shadows", options.picom)
{
    // White behind everything, so that any shadow shows.
    PalePinOver f(Qt::white, true);
    // The toast that tells of the new pin stays while it is read: a loaded machine may read the
    // screen slower than a toast stands.
    f.toastsStay = true;
    ASSERT_TRUE(f.pin());
    pointTo(QPoint(60, 60));
    QRect toast;
    QImage toasted;
    ASSERT_TRUE(runUntil(
        [&] {
            const std::optional<QRect> shown = toastShown();
            if (!shown)
                return false;
            toast = *shown;
            toasted = settledScreen(toast.adjusted(-8, -8, 8, 8));
            return toastShown() == shown;
        },
        10s));
    saveTestImage(toasted, QStringLiteral("pin-program-picom-toast"));
    for (const QPoint p : around(toast)) {
        const QRgb beside = toasted.pixel(p - toast.topLeft() + QPoint(8, 8));
        EXPECT_TRUE(nearColour(beside, Qt::white)) << "beside the toast: " << colourText(beside);
    }

    // The pin, beside the toast that stays.
    ASSERT_TRUE(runUntil([] { return pinWindows().count(QStringLiteral("decoration")) > 0; }, 10s));
    const QImage pinned = settledScreen();
    const std::map<QString, PinWindow> windows = pinWindows();
    const QRect image = windows.at(QStringLiteral("image")).rect;
    const QRect ring = windows.at(QStringLiteral("decoration")).rect;
    saveTestImage(pinned, QStringLiteral("pin-program-picom-pin"));
    EXPECT_TRUE(nearColour(pinned.pixel(image.center()), f.pale)) << colourText(pinned.pixel(image.center()));
    // Beside the ring, where only a compositor's shadow would fall (picom's fell on every side).
    for (const QPoint p : around(ring)) {
        if (!toast.contains(p)) {
            EXPECT_TRUE(nearColour(pinned.pixel(p), Qt::white)) << "beside the ring: " << colourText(pinned.pixel(p));
        }
    }
}

namespace {

// A left-button drag by xdotool from `from` by `by`, in two steps.
void dragBy(QPoint from, QPoint by)
{
    pointTo(from);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointTo(from + by / 2);
    pointTo(from + by);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The top-level that holds a window: its window manager's frame, or itself.
quint32 frameOf(quint32 window)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    return xcb ? xcb->topLevelOf(window) : 0;
}

// Another program's window on the first monitor, and a place for the pointer clear of it: new
// pins go where the pointer is.
QRect besidePins()
{
    return QRect(100, 100, 400, 250);
}
const QPoint whereNewPinsGo(1400, 700);

// The user clicks into the other program's window, which takes the keyboard (clicked again
// until the window manager has given it), and moves the pointer away.
bool clickInto(const Application& application)
{
    const quint32 frame = frameOf(quint32(application.window.winId()));
    const bool focused = runUntil(
        [&] {
            xdotool(at(application.window.geometry().center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            return runUntil([&] { return focusedTopLevel() == frame; }, 2s);
        },
        10s);
    pointTo(whereNewPinsGo);
    return focused;
}

// The program, a picture to pin, and another program's window the user works in, with the
// pointer clear of it.
struct Desktop {
    QString file = writeImage();
    RunningProgram program{VORLITH_PROGRAM};
    Application other{besidePins()};

    Desktop() { pointTo(whereNewPinsGo); }
    ~Desktop() { QFile::remove(file); }
};

// A pin's image window on the server, shown with its picture (the image's colour at its centre).
std::optional<PinWindow> paintedPin(QColor colour = QColor(230, 120, 40))
{
    std::optional<PinWindow> found;
    runUntil(
        [&] {
            const std::map<QString, PinWindow> windows = pinWindows();
            const auto image = windows.find(QStringLiteral("image"));
            if (image == windows.end())
                return false;
            const QPoint centre = image->second.rect.center();
            if (!nearColour(QGuiApplication::primaryScreen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixel(0, 0),
                            colour))
                return false;
            found = image->second;
            return true;
        },
        30s);
    return found;
}

} // namespace

// The whole drawn pin takes the pointer, under openbox with a tray and no compositor. A corner
// handle stands half outside the image and over its rounded corner, and a press on it went to
// the window beneath; after a capture the image took clicks only where it stood at the
// capture's end, so a pin zoomed afterwards let the clicks on its new part through.
X11_TEST_WHERE(PinProgramX11, EveryDrawnPartOfAPinTakesThePointer,
               "openbox without a compositor", options.monitors == 2)
{
    const QString file = writeImage(QColor(230, 120, 40), QSize(600, 400));
    const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
    RunningProgram program(VORLITH_PROGRAM);
    pointTo(QPoint(900, 500));
    ASSERT_TRUE(program.pinFile(file));
    ASSERT_TRUE(runUntil(pinShowsItself, 30s));

    // Each corner's handle, 2 pixels inside the image's corner, dragged inwards.
    struct Corner {
        const char* name;
        QPoint (*inside)(const QRect&);
        QPoint inwards;
    };
    const Corner corners[] = {
        {"bottom right", [](const QRect& r) { return r.bottomRight() - QPoint(1, 1); }, QPoint(-60, -40)},
        {"top left", [](const QRect& r) { return r.topLeft() + QPoint(1, 1); }, QPoint(60, 40)},
        {"top right", [](const QRect& r) { return r.topRight() + QPoint(-1, 1); }, QPoint(-60, 40)},
        {"bottom left", [](const QRect& r) { return r.bottomLeft() + QPoint(1, -1); }, QPoint(60, -40)},
    };
    for (const Corner& corner : corners) {
        const QRect before = *pinImage();
        dragBy(corner.inside(before), corner.inwards);
        EXPECT_TRUE(runUntil([&] { return pinImage() && pinImage()->width() < before.width(); }, 5s))
            << "a press on the " << corner.name << " handle did not resize the pin";
    }
    program.saveScreens(QStringLiteral("pin-program-handles"));

    // A capture ended with Esc; the wheel then zooms the pin about 1.4 times larger.
    ASSERT_TRUE(captureByF1(leftMonitor.width()));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([] { return programOverlaysShown(leftMonitor.width()) == 0; }, 10s));
    // The strip is back once the pin takes the pointer again.
    ASSERT_TRUE(runUntil([] { return pinWindows().count(QStringLiteral("actions")) > 0; }, 10s));
    const QRect small = *pinImage();
    pointTo(small.center());
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("7"), QStringLiteral("--delay"),
             QStringLiteral("20"), QStringLiteral("4")});
    std::optional<QRect> grown;
    ASSERT_TRUE(runUntil([&] { return (grown = pinImage()) && grown->width() >= small.width() * 1.4; }, 10s));
    ASSERT_TRUE(runUntil([&] { return pinImage() == grown; }, 2s)); // the last step is in
    // A drag on its new part, 40 pixels in from its right edge, moves it.
    const QPoint onNewPart(grown->right() - 40, grown->center().y());
    ASSERT_GT(onNewPart.x(), small.right());
    const QPoint by(-50, 30);
    dragBy(onNewPart, by);
    EXPECT_TRUE(runUntil([&] { return pinImage() && pinImage()->topLeft() == grown->topLeft() + by; }, 5s))
        << "the pin stands at " << (pinImage() ? pinImage()->x() : -1) << "," << (pinImage() ? pinImage()->y() : -1)
        << ", it stood at " << grown->x() << "," << grown->y();
    program.saveScreens(QStringLiteral("pin-program-zoomed-after-capture"));
}

// Under picom with unfocused windows at 0.8 opacity a pin stays solid while another window has
// the focus, and a capture's pick of it copies its own pixels. A pale pin over a black window
// read (204, 204, 180) once that window took the focus, and the copy showed the window beneath.
X11_TEST_WHERE(PinProgramX11, APinStaysSolidWithoutTheFocusAndInACapture,
               "picom's inactive-opacity", options.picom)
{
    PalePinOver f(Qt::black, false);
    ASSERT_TRUE(f.pin());
    ASSERT_TRUE(runUntil([] { return pinWindows().count(QStringLiteral("decoration")) > 0; }, 30s));
    // The black window takes the focus: a click on it, away from the pin.
    pointTo(QPoint(100, 100));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(runUntil([&] { return activeWindow().toULongLong(nullptr, 16) == f.backdrop.winId(); }, 10s));

    const QImage shown = settledScreen();
    saveTestImage(shown, QStringLiteral("pin-program-picom-unfocused"));
    const QRect image = pinImage().value_or(QRect());
    EXPECT_TRUE(nearColour(shown.pixel(image.center()), f.pale)) << "the image: " << colourText(shown.pixel(image.center()));
    // A corner handle, drawn by a window of the pin's own (the ring).
    const QPoint handle = image.topLeft() - QPoint(3, 3);
    EXPECT_TRUE(nearColour(shown.pixel(handle), Qt::white)) << "a handle: " << colourText(shown.pixel(handle));

    // F1, the pin picked by a click, Ctrl+C: the copy holds the pin's pixels.
    ASSERT_TRUE(captureByF1(QGuiApplication::primaryScreen()->geometry().width()));
    pointTo(image.center());
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    ASSERT_TRUE(runUntil([] { return programOverlaysShown(QGuiApplication::primaryScreen()->geometry().width()) == 0; }, 10s));
    std::optional<QImage> copied;
    ASSERT_TRUE(runUntil([&] { return (copied = clipboardPng()).has_value(); }, 10s));
    saveTestImage(*copied, QStringLiteral("pin-program-picom-copied"));
    EXPECT_EQ(copied->size(), image.size());
    const QPoint middle(copied->width() / 2, copied->height() / 2);
    EXPECT_TRUE(nearColour(copied->pixel(middle), f.pale)) << "the copy: " << colourText(copied->pixel(middle));
}

// No window of a pin asks for attention, however many pins there are: icewm reads a raise of a
// window that has not the keyboard as a call for attention, and showed every pin as a "Vorlith"
// task in its task bar, blinking for good, once a second pin came (each showing raised them
// all, to keep their order) and again after every capture (which puts the pins back in order).
X11_TEST_WHERE(PinProgramX11, NoWindowOfAPinAsksForAttention, "under openbox and icewm", !options.picom)
{
    Desktop desktop;
    const auto askingForAttention = [] {
        for (const auto& [role, window] : pinWindowsByRole())
            if (hasWindowState(window.id, "_NET_WM_STATE_DEMANDS_ATTENTION"))
                return true;
        return false;
    };
    const auto imagesShown = [] {
        const std::map<QString, PinWindow> windows = pinWindowsByRole();
        return std::count_if(windows.begin(), windows.end(),
                             [](const auto& window) { return window.first.endsWith(QLatin1String(".image")); });
    };
    for (int pins = 1; pins <= 3; ++pins) {
        ASSERT_TRUE(desktop.program.pinFile(desktop.file));
        ASSERT_TRUE(runUntil([&] { return imagesShown() == pins; }, 30s)) << pins << " pins asked for";
        ASSERT_TRUE(clickInto(desktop.other));
        EXPECT_FALSE(runUntil(askingForAttention, 1s)) << pins << " pins";
    }
    // A capture, ended by Escape, puts the pins back in their order.
    const int monitorWidth = QGuiApplication::primaryScreen()->geometry().width();
    pointTo(QPoint(20, 20));
    ASSERT_TRUE(captureByF1(monitorWidth));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return programOverlaysShown(monitorWidth) == 0; }, 10s));
    EXPECT_FALSE(runUntil(askingForAttention, 1s)) << "after a capture";
    desktop.program.saveScreens(QStringLiteral("pin-program-three-pins"));
}

// A pin the quit review brings back has the keyboard, whether the review is answered "返回处理"
// (its button) or Escape: the review took it from another program's window, and icewm, which never
// saw that, left it on the root (typing went nowhere, and a click into that window, which icewm
// still took for the active one, did not bring it back).
X11_TEST_WHERE(PinProgramX11, APinTheQuitReviewBringsBackHasTheKeyboard,
               "under openbox and icewm", !options.picom)
{
    Desktop desktop;
    // A pin of the clipboard's image has not been output: the review lists it and goes back to it.
    QGuiApplication::clipboard()->setImage(QImage(desktop.file));
    ASSERT_TRUE(RunningProgram::holdsF2()) << "the program never took F2";
    xdotool({QStringLiteral("key"), QStringLiteral("F2")});
    const std::optional<PinWindow> image = paintedPin();
    ASSERT_TRUE(image);
    const quint32 pin = frameOf(image->id);
    for (const char* answer : {"Escape", "返回处理"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(clickInto(desktop.other));
        desktop.program.process.terminate();
        // The review is up once its dialog has the keyboard (given as to any window: it grabs
        // nothing).
        const auto reviewHasKeyboard = [] {
            const QString review = programAlertWindows().value(0);
            return !review.isEmpty() && focusedTopLevel() == frameOf(review.toUInt());
        };
        ASSERT_TRUE(runUntil(reviewHasKeyboard, 10s)) << "no review with the keyboard";
        // It lets no key answer it in its first moment, the user's typing elsewhere among them.
        ASSERT_TRUE(programAlertAnswerable(desktop.program.home.socketPath(X11Environment::server()->display())));
        // The button clicked: a click is guarded from the review's showing alone, while the keys'
        // guard starts again at each activation, which a loaded machine may bring late.
        if (std::string(answer) == "Escape")
            xdotool({QStringLiteral("key"), QString::fromLatin1(answer)});
        else
            ASSERT_TRUE(pressProgramAlertButton(0));
        EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == pin; }, 5s))
            << "the focus is on " << focusedTopLevel() << ", not the pin's " << pin;
        EXPECT_EQ(desktop.program.process.state(), QProcess::Running);
    }
    desktop.program.saveScreens(QStringLiteral("pin-program-reviewed"));
    // A click into the other window takes the keyboard there again.
    const quint32 elsewhere = frameOf(quint32(desktop.other.window.winId()));
    xdotool(at(desktop.other.window.geometry().center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == elsewhere; }, 5s));
}

// A pin clicked, its save panel from its menu, answered with a name and Enter, gives the keyboard
// back to the pin, and so does the question whether to replace the file, answered "替换" (clicked:
// keeping the file is its default): openbox
// gave it to the window beneath, passing over the pin (a utility window).
X11_TEST_WHERE(PinProgramX11, APinHasTheKeyboardAgainAfterItsSavePanel,
               "under openbox and icewm", !options.picom)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.program.pinFile(desktop.file));
    const std::optional<PinWindow> image = paintedPin();
    ASSERT_TRUE(image);
    const quint32 pin = frameOf(image->id);
    const QString saved = QDir(desktop.program.home.dir.path()).filePath(QStringLiteral("saved-pin"));
    // Titles are matched whole: the toast "已保存截图" is a window whose name holds the panel's.
    const auto panelFrame = [] {
        const QStringList panels = visibleWindowsFound(QStringLiteral("--name"), QStringLiteral("^保存截图$"));
        return panels.isEmpty() ? 0u : frameOf(panels.first().toUInt());
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a new file" : "the file replaced");
        ASSERT_TRUE(clickInto(desktop.other));
        // A click on the pin, which takes the keyboard, then its menu, its third item "保存…".
        xdotool(at(image->rect.center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(runUntil([&] { return focusedTopLevel() == pin; }, 10s)) << "the click gave the pin nothing";
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(runUntil(programMenuTakesKeys, 10s)) << "the pin's menu never took the keys";
        xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
        quint32 panel = 0;
        ASSERT_TRUE(runUntil([&] { return (panel = panelFrame()) != 0 && focusedTopLevel() == panel; }, 10s))
            << "the save panel never took the keyboard";
        xdotool({QStringLiteral("type"), saved});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        if (round == 1) {
            // "替换", the question's second button, once the question has the keyboard and takes
            // answers (keeping the file is its default, and its first moment takes no click).
            const auto question = [&] {
                const QString asked = programAlertWindows().value(0);
                return asked.isEmpty() ? 0u : frameOf(asked.toUInt());
            };
            ASSERT_TRUE(runUntil([&] { const quint32 asked = question(); return asked != 0 && focusedTopLevel() == asked; }, 10s))
                << "no question with the keyboard";
            ASSERT_TRUE(programAlertAnswerable(desktop.program.home.socketPath(X11Environment::server()->display())));
            ASSERT_TRUE(pressProgramAlertButton(1));
        }
        ASSERT_TRUE(runUntil([&] { return panelFrame() == 0 && QFile::exists(saved + QStringLiteral(".png")); }, 10s));
        EXPECT_TRUE(runUntil([&] { return focusedTopLevel() == pin; }, 5s))
            << "the focus is on " << focusedTopLevel() << ", not the pin's " << pin;
    }
}
