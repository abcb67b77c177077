// Pins of the vorlith program on two monitors under openbox, as a user places them: the screen a
// new pin goes to (the active window's, else the pointer's), and the windows around a pin when
// its monitor goes away. The pin's windows are found on the server by their roles.
#include "editor/Xdotool.h"
#include "platform/x11/XcbConnection.h"
#include "settings/OtherKeyGrabber.h"
#include "support/ProgramHome.h"
#include "support/TestSupport.h"
#include "support/TrayPanel.h"
#include "support/X11Environment.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

const QRect leftMonitor(0, 0, 1920, 1080);
const QRect rightMonitor(1920, 0, 1920, 1080);

// The program in a private home that pins with F2.
struct Program {
    ProgramHome home;
    // Beside a tray, as desktops have one: without, the program's missing-tray notice would
    // come after 5 s and refuse the pin requests of a test that runs long on a loaded machine.
    TrayPanel tray;
    QProcess process;

    Program()
    {
        EXPECT_TRUE(tray.start(home.environment(X11Environment::server()->display())));
        process.setProcessEnvironment(home.environment(X11Environment::server()->display()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VORLITH_PROGRAM), {});
        EXPECT_TRUE(process.waitForStarted());
        // Listening for later starts: a `--pin` before that would start a program of its own.
        EXPECT_TRUE(runUntil(
            [&] {
                return !QDir(home.dir.path())
                            .entryList({QStringLiteral("vorlith-*.socket")}, QDir::System | QDir::Hidden)
                            .isEmpty();
            },
            10s));
    }

    ~Program()
    {
        process.kill(); // pins not output would hold a terminate in the quit review
        process.waitForFinished(3000);
    }

    // `vorlith --pin FILE`, again until the running program takes it (it refuses while busy
    // starting up).
    bool pinFile(const QString& file)
    {
        return runUntil(
            [&] {
                QProcess client;
                client.setProcessEnvironment(home.environment(X11Environment::server()->display()));
                client.start(QStringLiteral(VORLITH_PROGRAM), {QStringLiteral("--pin"), file});
                return client.waitForFinished(10000) && client.exitCode() == 0;
            },
            20s);
    }
};

// A pin's windows on the server by their roles ("pin.D.U.image" …), in the server's pixels.
std::map<QString, QRect> pinWindows()
{
    std::map<QString, QRect> found;
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return found;
    xcb_connection_t* c = xcb->get();
    const xcb_atom_t role = xcb->atom("WM_WINDOW_ROLE");
    std::vector<xcb_window_t> windows;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, xcb->root()), nullptr));
    if (!tree)
        return found;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t top = xcb_query_tree_children(tree.get())[i];
        windows.push_back(top);
        // A managed window stands inside its frame.
        XcbReply<xcb_query_tree_reply_t> inside(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (inside)
            for (int j = 0; j < xcb_query_tree_children_length(inside.get()); ++j)
                windows.push_back(xcb_query_tree_children(inside.get())[j]);
    }
    for (xcb_window_t window : windows) {
        XcbReply<xcb_get_property_reply_t> name(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, role, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!name || xcb_get_property_value_length(name.get()) == 0)
            continue;
        const QString text = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(name.get())),
                                                 xcb_get_property_value_length(name.get()));
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> corner(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, xcb->root(), 0, 0), nullptr));
        if (!text.startsWith(QLatin1String("pin.")) || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || !geometry || !corner)
            continue;
        found[text.section(QLatin1Char('.'), -1)] = QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
    }
    return found;
}

std::optional<QRect> pinImage()
{
    const std::map<QString, QRect> windows = pinWindows();
    const auto image = windows.find(QStringLiteral("image"));
    return image == windows.end() ? std::nullopt : std::optional(image->second);
}

QString activeWindow()
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}, &out);
    return QString::fromLatin1(out).section(QLatin1Char('#'), 1).trimmed();
}

// Another program's window on the right monitor, which the user works in.
struct Application {
    QWidget window;

    Application()
    {
        window.setWindowTitle(QStringLiteral("elsewhere"));
        window.setGeometry(rightMonitor.left() + 300, 300, 500, 300);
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

// Both monitors as they look now.
void saveScreens(const QString& name)
{
    spin(300ms); // painted
    saveTestImage(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, rightMonitor.right() + 1, rightMonitor.bottom() + 1).toImage(),
                  name);
}

QString writeImage()
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(230, 120, 40));
    const QString path = QDir(testOutputDir()).filePath(QStringLiteral("pin-program-%1.png").arg(QCoreApplication::applicationPid()));
    image.save(path);
    return path;
}

} // namespace

// A new pin goes to the screen the user works on: the active window's, else the pointer's;
// wherever the pointer is, and whether F2 or another program (`--pin`) asks.
TEST(PinProgramX11, NewPinsGoToTheScreenTheUserWorksOn)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const QString file = writeImage();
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
        Program program;
        std::optional<Application> application;
        if (c.activeApplication)
            application.emplace();
        else
            noActiveWindow();
        xdotool(at(c.pointer));
        if (c.hotKey) {
            QGuiApplication::clipboard()->setImage(QImage(file));
            constexpr xcb_keycode_t f2 = 68;
            ASSERT_TRUE(runUntil([] { return OtherKeyGrabber().heldElsewhere(f2, 0); }, 20s)) << "the program never took F2";
            xdotool({QStringLiteral("key"), QStringLiteral("F2")});
            ASSERT_TRUE(runUntil([] { return pinImage().has_value(); }, 10s)) << c.name;
        } else {
            ASSERT_TRUE(program.pinFile(file)) << c.name;
            ASSERT_TRUE(runUntil([] { return pinImage().has_value(); }, 10s)) << c.name;
        }
        const QRect image = *pinImage();
        EXPECT_TRUE(rightMonitor.contains(image)) << c.name << ": the pin stands at " << image.x() << "," << image.y();
        saveScreens(QStringLiteral("pin-program-placed-%1").arg(int(&c - cases)));
    }
    QFile::remove(file);
}

// A pin on the right monitor, which goes: the window manager moves the image onto the
// remaining one, and the ring, the badge and the strip stand around it where it is.
TEST(PinProgramX11, WindowsAroundAPinFollowItWhenItsMonitorGoes)
{
    const QString file = writeImage();
    Program program;
    {
        Application application;
        xdotool(at(rightMonitor.center()));
        ASSERT_TRUE(program.pinFile(file));
    }
    QFile::remove(file);
    ASSERT_TRUE(runUntil([] { return pinImage() && rightMonitor.contains(*pinImage()); }, 10s));
    xdotool(at(QPoint(5, 5)));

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
        const std::map<QString, QRect> windows = pinWindows();
        if (!windows.count(QStringLiteral("image")) || !windows.count(QStringLiteral("decoration"))
            || !windows.count(QStringLiteral("scale")) || !windows.count(QStringLiteral("actions")))
            return false;
        const QRect image = windows.at(QStringLiteral("image"));
        return windows.at(QStringLiteral("decoration")) == image.adjusted(-44, -44, 44, 44)
            && windows.at(QStringLiteral("scale")).topLeft() == image.topLeft() + QPoint(8, 8)
            && windows.at(QStringLiteral("actions")).top() == image.top() + 7;
    };
    EXPECT_TRUE(runUntil(aroundImage, 5s)) << [] {
        std::string text;
        for (const auto& [role, rect] : pinWindows())
            text += role.toStdString() + " " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " ";
        return text;
    }();
    saveScreens(QStringLiteral("pin-program-monitor-gone"));
}
