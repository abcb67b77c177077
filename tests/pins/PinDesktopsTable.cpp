// What the pin table tests read and do on the server (PinDesktopsTable.h).
#include "pins/PinDesktopsTable.h"

#include "editor/Xdotool.h"
#include "platform/x11/XcbConnection.h"
#include "support/ForeignTypingWindow.h"
#include "support/RunningProgram.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/X11ClientStacking.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <xcb/shape.h>

#include <algorithm>
#include <iostream>
#include <memory>

using namespace std::chrono_literals;

namespace vorlith::test {

// The window manager the server runs, by the start of its program's name ("kwin" for kwin_x11).
bool managerIs(const XvfbOptions& options, std::initializer_list<const char*> names)
{
    const std::string& running = options.windowManagerProgram;
    for (const char* name : names)
        if (running.rfind(name, 0) == 0)
            return true;
    return false;
}

// The pins' image windows on screen, by their roles.
std::vector<PinWindow> pinImages()
{
    std::vector<PinWindow> images;
    for (const auto& [role, part] : pinWindowsByRole())
        if (role.endsWith(QLatin1String(".image")))
            images.push_back(part);
    return images;
}

// The parts of the pin whose image window is `image`, by the last word of their roles.
std::map<QString, PinWindow> partsOf(const PinWindow& image)
{
    QString prefix;
    const std::map<QString, PinWindow> all = pinWindowsByRole();
    for (const auto& [role, part] : all)
        if (part.id == image.id)
            prefix = role.section(QLatin1Char('.'), 0, -2);
    std::map<QString, PinWindow> parts;
    for (const auto& [role, part] : all)
        if (!prefix.isEmpty() && role.startsWith(prefix + QLatin1Char('.')))
            parts[role.section(QLatin1Char('.'), -1)] = part;
    return parts;
}

// The window the window manager names active (_NET_ACTIVE_WINDOW's first value); 0 for none.
quint32 activeWindow()
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return 0;
    xcb_connection_t* c = xcb->get();
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb->root(), xcb->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

// Where a window stands on the root, in pixels; empty when it is gone.
QRect windowRect(quint32 window)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return {};
    xcb_connection_t* c = xcb->get();
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> corner(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, xcb->root(), 0, 0), nullptr));
    if (!geometry || !corner)
        return {};
    return QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
}

quint32 frameOf(quint32 window)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    return xcb ? xcb->topLevelOf(window) : 0;
}

QString writePicture(QColor colour, QSize size, const QString& name)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(testOutputDir()).filePath(
        QStringLiteral("pin-desktops-%1-%2.png").arg(name).arg(QCoreApplication::applicationPid()));
    image.save(path);
    return path;
}

// The user clicks into the other program's window until the window manager has given it the
// keyboard, and moves the pointer to `rest`.
bool clickInto(const ForeignTypingWindow& window, QPoint rest, std::optional<QPoint> where)
{
    const bool focused = runUntil(
        [&] {
            xdotool(at(where.value_or(window.centre())) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
            return runUntil([&] { return window.hasKeyboard(); }, 2s);
        },
        10s);
    pointTo(rest);
    return focused;
}

// A left-button drag by xdotool from `from` by `by`, in four steps.
void dragFrom(QPoint from, QPoint by)
{
    QStringList drag = at(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 4; ++step)
        drag += at(from + by * step / 4);
    drag += {QStringLiteral("mouseup"), QStringLiteral("1")};
    xdotool(drag);
}

std::string keyboardIsOn()
{
    const QString focus = focusedWindowId();
    return "the keyboard is on " + focus.toStdString() + " \"" + windowText(focus.toUInt(), "_NET_WM_NAME").toStdString()
        + "\" in " + std::to_string(focusedTopLevel());
}

// A text property of a window (UTF-8, as _NET_WM_NAME), empty when it has none.
QString windowText(quint32 window, const char* property)
{
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (!xcb)
        return {};
    xcb_connection_t* c = xcb->get();
    XcbReply<xcb_get_property_reply_t> text(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, xcb->atom(property), xcb->atom("UTF8_STRING"), 0, 1024), nullptr));
    if (!text || text->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(text.get())),
                             xcb_get_property_value_length(text.get()));
}

bool anyPinAsksForAttention()
{
    for (const auto& [role, window] : pinWindowsByRole())
        if (hasWindowState(window.id, "_NET_WM_STATE_DEMANDS_ATTENTION"))
            return true;
    return false;
}

QImage screenNow()
{
    if (const std::unique_ptr<XcbConnection> xcb = XcbConnection::open())
        XcbConnection::sync(xcb->get());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen->virtualGeometry();
    return screen->grabWindow(0, all.x(), all.y(), all.width(), all.height()).toImage();
}

// Where each window stands among the root's children (its frame, for a managed one), bottom
// first; -1 when it stands nowhere.
std::map<quint32, int> standing(const std::vector<quint32>& windows)
{
    std::map<quint32, int> at;
    const std::vector<quint64> children = rootStacking();
    for (const quint32 window : windows) {
        const quint32 top = frameOf(window);
        const auto found = std::find(children.begin(), children.end(), quint64(top));
        at[window] = top == 0 || found == children.end() ? -1 : int(found - children.begin());
    }
    return at;
}

// `upper` stands above every one of `lower` (each that stands at all).
bool standsAboveAll(quint32 upper, const std::vector<quint32>& lower)
{
    std::vector<quint32> all = lower;
    all.push_back(upper);
    const std::map<quint32, int> at = standing(all);
    if (at.at(upper) < 0)
        return false;
    return std::all_of(lower.begin(), lower.end(), [&](quint32 window) { return window == upper || at.at(window) < at.at(upper); });
}

std::vector<quint32> imageIds()
{
    std::vector<quint32> ids;
    for (const PinWindow& image : pinImages())
        ids.push_back(image.id);
    return ids;
}

// `vorlith --pin file`: the new pin's image window once the window manager framed it, added to
// `made`; 0 when none came.
quint32 pinMade(const RunningProgram& program, const QString& file, std::vector<quint32>& made)
{
    if (!program.pinFile(file) || !runUntil([&] { return pinImages().size() == made.size() + 1; }, 30s))
        return 0;
    quint32 fresh = 0;
    for (const quint32 id : imageIds())
        if (std::find(made.begin(), made.end(), id) == made.end())
            fresh = id;
    if (fresh == 0 || !runUntil([&] { return frameOf(fresh) != 0; }, 5s))
        return 0;
    made.push_back(fresh);
    return fresh;
}

// Every window of every pin: images, rings, panels, badges, strips.
std::vector<quint32> everyPinWindow()
{
    std::vector<quint32> ids;
    for (const auto& [role, part] : pinWindowsByRole())
        ids.push_back(part.id);
    return ids;
}

// Where the windows stand, for a failure's message: role and place among the root's children.
std::string stackingOf(const std::vector<quint32>& windows)
{
    const std::map<quint32, int> at = standing(windows);
    std::string text;
    for (const auto& [role, part] : pinWindowsByRole())
        if (at.count(part.id) && role.endsWith(QLatin1String(".image")))
            text += " " + role.section(QLatin1Char('.'), 1, 1).left(4).toStdString() + "@" + std::to_string(at.at(part.id));
    return text;
}

// The window `find` names once it has the keyboard; 0 when none comes to have it.
quint32 withTheKeyboard(const std::function<quint32()>& find)
{
    quint32 window = 0;
    const bool up = runUntil(
        [&] {
            window = find();
            return window != 0 && focusedTopLevel() == frameOf(window);
        },
        10s);
    return up ? window : 0;
}

// The program's quit review, or another alert of it, once it has the keyboard.
quint32 alertWithTheKeyboard()
{
    return withTheKeyboard([] { return programAlertWindows().value(0).toUInt(); });
}

// `window` comes to stand above every window of every pin, and stays there.
bool staysAboveEveryPinWindow(quint32 window)
{
    return runUntil([&] { return standsAboveAll(window, everyPinWindow()); }, 5s)
        && !runUntil([&] { return !standsAboveAll(window, everyPinWindow()); }, 500ms);
}

namespace {

// The window's shape of this kind holds `p`, in the window's own pixels; an unshaped window's
// shape is its whole rectangle, as the server answers.
bool shapeHolds(xcb_connection_t* c, xcb_window_t window, xcb_shape_sk_t kind, QPoint p)
{
    XcbReply<xcb_shape_get_rectangles_reply_t> shape(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr));
    if (!shape)
        return false;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++i)
        if (QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(p))
            return true;
    return false;
}

} // namespace

bool pinTakesPointerAt(const PinWindow& image, QPoint p)
{
    const std::map<QString, PinWindow> all = pinWindowsByRole();
    QString prefix;
    for (const auto& [role, part] : all)
        if (part.id == image.id)
            prefix = QStringLiteral("pin.") + role.section(QLatin1Char('.'), 1, 1) + QLatin1Char('.');
    std::unique_ptr<XcbConnection> xcb = XcbConnection::open();
    if (prefix.isEmpty() || !xcb)
        return false;
    for (const auto& [role, part] : all)
        if (role.startsWith(prefix) && part.rect.contains(p)) {
            const QPoint inside = p - part.rect.topLeft();
            if (shapeHolds(xcb->get(), part.id, XCB_SHAPE_SK_BOUNDING, inside)
                && shapeHolds(xcb->get(), part.id, XCB_SHAPE_SK_INPUT, inside))
                return true;
        }
    return false;
}

void expectHonoured(const char* notHonouredBecause, bool held, const std::string& what)
{
    if (notHonouredBecause) {
        std::cout << "[ NOT HONOURED ] " << notHonouredBecause << (held ? " (it held this time)" : "") << std::endl;
        return;
    }
    EXPECT_TRUE(held) << what;
}

void clickAt(QPoint point)
{
    xdotool(at(point) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
}

bool chooseFromProgramMenu(const RunningProgram& program, const QStringList& keys)
{
    TestProcess second;
    second.setProcessEnvironment(program.home.environment(X11Environment::server()->display()));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program.executable, {});
    if (!second.waitForFinished(20000) || second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
        return false;
    if (!runUntil(programMenuTakesKeys, 10s))
        return false;
    xdotool(QStringList{QStringLiteral("key")} + keys + QStringList{QStringLiteral("Return")});
    return true;
}

quint32 windowTitled(const QString& title)
{
    return visibleWindowsFound(QStringLiteral("--name"), QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'))
        .value(0)
        .toUInt();
}

std::optional<QPoint> uncoveredPoint(const QRect& within, const std::vector<QRect>& others)
{
    const auto free = [&](QPoint p) {
        return std::none_of(others.begin(), others.end(), [&](const QRect& other) { return other.contains(p); });
    };
    for (int inset = 12; inset < std::min(within.width(), within.height()) / 2; inset += 12)
        for (const QPoint p : {within.topLeft() + QPoint(inset, inset), within.topRight() + QPoint(-inset, inset),
                               within.bottomLeft() + QPoint(inset, -inset), within.bottomRight() - QPoint(inset, inset)})
            if (free(p))
                return p;
    return std::nullopt;
}

WindowRows::~WindowRows()
{
    std::cout << "[ TABLE ] " << m_kind << ":" << m_summary << std::endl;
}

void WindowRows::expect(const char* row, bool held, const std::string& what, const char* notHonouredBecause)
{
    SCOPED_TRACE(m_kind + ", " + row);
    expectHonoured(notHonouredBecause, held, what);
    m_summary += std::string(m_summary.empty() ? " " : ", ") + row + (notHonouredBecause ? " (not honoured)" : held ? " ✓" : " ✗");
}

} // namespace vorlith::test
