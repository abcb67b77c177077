// pin_harness under a real X server: with and without a window manager and a compositor, and
// at scale 1.5. The pins' windows as the server stacks them (xwininfo), their properties
// (xprop), clicks through the ring, a click raise, and the screen read back (saved as
// build/test-output/pin-x11-*.png).
#include "editor/Xdotool.h"
#include "harness/HarnessProcess.h"
#include "harness/ServerStack.h"
#include "platform/x11/XcbConnection.h"
#include "support/ProcessStat.h"
#include "support/ServerCondition.h"
#include "support/TestProcess.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"
#include "support/XcbPeer.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QWidget>

#include <QtMath>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <source_location>

#include <unistd.h>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

const QColor imageColour(230, 120, 40);
const QColor beneathColour(40, 170, 200);

QString configName()
{
    const XvfbOptions& o = X11Environment::server()->options();
    return QStringLiteral("%1%2%3")
        .arg(o.windowManager ? "wm" : "nowm")
        .arg(o.compositor ? "-composited" : "")
        .arg(o.scale != 1 ? QStringLiteral("-scale%1").arg(o.scale) : QString());
}

// Another window of ours beneath the pins, counting the presses that reach it.
class Beneath : public QWidget {
public:
    Beneath() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), beneathColour); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QRect rectField(const QString& line, const QString& name)
{
    const QStringList parts = field(line, name).split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// The window id of each role the harness names ("1.image", "0.decoration").
QString windowOf(const QStringList& pins, const QString& role)
{
    const int index = role.section(QLatin1Char('.'), 0, 0).toInt();
    const QString kind = role.section(QLatin1Char('.'), 1, 1);
    const QString pin = pins.value(index);
    static const QHash<QString, QString> fields{{"image", "content"}, {"decoration", "ring"}, {"actions", "strip"},
                                                {"scale", "badge"},   {"editor", "chrome"}};
    return field(pin, fields.value(kind));
}

QString xprop(const QString& window)
{
    QByteArray out;
    X11Environment::server()->run(QStringLiteral("xprop"), {QStringLiteral("-id"), window}, &out);
    return QString::fromLocal8Bit(out);
}

bool near(QRgb a, const QColor& b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

struct PinSession {
    HarnessProcess harness{QStringLiteral(VORLITH_PIN_HARNESS)};
    Beneath beneath;
    QScreen* screen = QGuiApplication::primaryScreen();

    PinSession()
    {
        // Not the whole screen: a window manager would take that for a full-screen window
        // and lift it above the pins.
        beneath.setGeometry(screen->geometry().adjusted(4, 4, -4, -4));
        beneath.show();
        EXPECT_TRUE(runUntil([&] { return beneath.isVisible(); }));
        spin(200ms);
        EXPECT_TRUE(harness.line(QStringLiteral("ready")));
        QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(imageColour);
        // One file per process: the configurations run side by side.
        source = QStringLiteral("%1/pin-x11-source-%2.png").arg(testOutputDir()).arg(QCoreApplication::applicationPid());
        image.save(source);
    }
    ~PinSession() { QFile::remove(source); }
    QString source;

    std::optional<QString> open(QPoint near)
    {
        harness.send(QStringLiteral("open %1 near=%2,%3")
                         .arg(source)
                         .arg(near.x())
                         .arg(near.y())
                         .toLocal8Bit());
        return harness.line(QStringLiteral("opened"));
    }

    // Every line of one state report.
    QStringList report()
    {
        const qsizetype from = harness.lines.size();
        harness.send("state");
        if (!harness.line(QStringLiteral("end")))
            return {};
        return harness.lines.mid(from);
    }
    // The rest of the report's line that starts with `prefix` ("key ", "compositor=").
    QString reported(const QString& prefix)
    {
        for (const QString& line : report())
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return {};
    }

    // The pin lines, and the harness's own stack line (front first).
    QStringList state(QStringList* stack = nullptr)
    {
        const QStringList lines = report();
        // Windows of ours that belong to no pin (the editor's hint panel) are left out.
        if (stack)
            *stack = lines.filter(QRegularExpression(QStringLiteral("^stack ")))
                         .value(0)
                         .mid(6)
                         .split(QLatin1Char(' '))
                         .filter(QRegularExpression(QStringLiteral("^\\d")));
        return lines.filter(QRegularExpression(QStringLiteral("^pin ")));
    }

    QImage shot(const QString& name)
    {
        spin(300ms);
        QImage image = screen->grabWindow(0).toImage();
        image.setDevicePixelRatio(1);
        saveTestImage(image, QStringLiteral("pin-x11-%1-%2").arg(name, configName()));
        return image;
    }
};

// Front first: the strip and the badge (when shown), the ring (when shown), the image, each
// pin's windows together.
bool groupInOrder(const QStringList& roles, int pin, bool stripShown, bool ring)
{
    QStringList expected;
    if (stripShown)
        expected << QStringLiteral("%1.actions").arg(pin) << QStringLiteral("%1.scale").arg(pin);
    if (ring)
        expected << QStringLiteral("%1.decoration").arg(pin);
    expected << QStringLiteral("%1.image").arg(pin);
    const qsizetype first = roles.indexOf(expected.front());
    return first >= 0 && roles.mid(first, expected.size()) == expected;
}

// Waits until the harness reports a stacking that holds `settled` (a window manager restacks
// a raised frame after our requests, and the satellites follow on the next turn) and the
// server's own stacking (xwininfo) agrees with it.
QStringList settledStack(PinSession& s, QStringList& pins, const std::function<bool(const QStringList&)>& settled,
                         std::source_location caller = std::source_location::current())
{
    QStringList roles;
    const bool ok = runUntil([&] {
        pins = s.state(&roles);
        if (!settled(roles))
            return false;
        QStringList ids;
        for (const QString& role : roles)
            ids << windowOf(pins, role);
        return serverOrder(ids) == ids;
    });
    EXPECT_TRUE(ok) << "line " << caller.line() << ": " << roles.join(QLatin1Char(' ')).toStdString() << s.harness.transcript();
    return roles;
}

} // namespace

TEST(PinHarnessX11, StacksEachPinsWindowsTogether)
{
    PinSession s;
    const bool composited = X11Environment::server()->options().compositor;
    const QRect area = s.screen->geometry();
    ASSERT_TRUE(s.open(area.center() - QPoint(150, 100)));
    ASSERT_TRUE(s.open(area.center() + QPoint(50, 50)));
    QStringList pins;
    // Pin 1 is active and in front; pin 0 shows no strip (and, without a compositor, no ring).
    QStringList roles = settledStack(s, pins, [&](const QStringList& r) {
        return r.value(0) == QStringLiteral("1.actions") && groupInOrder(r, 1, true, true)
            && (!composited || groupInOrder(r, 0, false, true)) && r.indexOf("1.image") < r.indexOf("0.image");
    });
    ASSERT_EQ(pins.size(), 2) << s.harness.transcript();

    // Hovering the pin behind shows its strip, still below the front pin's image.
    s.harness.send("hover pin=0 on");
    ASSERT_TRUE(s.harness.line(QStringLiteral("hovered")));
    roles = settledStack(s, pins, [&](const QStringList& r) {
        return groupInOrder(r, 0, true, true) && r.indexOf("0.actions") > r.indexOf("1.image");
    });
    s.shot(QStringLiteral("two-pins"));

    // A click on the pin behind raises it (with a window manager): its satellites follow.
    if (X11Environment::server()->options().windowManager) {
        const QRect back = rectField(pins[0], "frame"); // server pixels, as xdotool takes them
        xdotool(at(back.topLeft() + QPoint(60, 90)) << QStringLiteral("click") << QStringLiteral("1"));
        roles = settledStack(s, pins, [&](const QStringList& r) {
            return r.indexOf("0.image") < r.indexOf("1.image") && groupInOrder(r, 0, true, true);
        });
        s.shot(QStringLiteral("click-raised"));
    }
}

namespace {

// Where the server has placed the pin's image (server pixels).
QRect placedFrame(const QString& pin)
{
    return placedRect(field(pin, QStringLiteral("content")));
}

} // namespace

// Pins placed as F2 places them, under the pointer, a newer and larger one over an older one:
// once the pointer leaves across the newer one, neither keeps its strip, badge or border (the
// older one was left while the pointer was still inside its frame, when the newer one covered
// it). The same after both are hidden and shown again under the pointer.
TEST(PinHarnessX11, PinsBeneathANewerPinLetTheirControlsGoWhenThePointerLeaves)
{
    PinSession s;
    const QRect area = s.screen->geometry();
    const QPoint centre = area.center(); // logical, where the pins open
    const QPoint away(2, 2);             // server pixels, off every pin
    const auto pointerAt = [&](QPoint pixels) { pointTo(pixels); };
    const auto pin = [&](int index) { return s.state().value(index); };
    const auto idle = [&](int index) {
        const QString line = pin(index);
        return field(line, "hovered") == QLatin1String("0") && field(line, "strip_shown") == QLatin1String("0")
            && field(line, "badge_shown") == QLatin1String("0");
    };

    s.harness.send(QStringLiteral("open %1 selection=0,0,400,300 near=%2,%3")
                       .arg(s.source)
                       .arg(centre.x())
                       .arg(centre.y())
                       .toLocal8Bit());
    ASSERT_TRUE(s.harness.line(QStringLiteral("opened")));
    const QRect small = placedFrame(pin(0));
    // The user's hand on it: it is hovered (set up again until the server has mapped it).
    ASSERT_TRUE(runUntil([&] {
        pointerAt(small.center() + QPoint(1, 0));
        pointerAt(small.center());
        return field(pin(0), "hovered") == QLatin1String("1");
    })) << s.harness.transcript();
    ASSERT_TRUE(s.open(centre)); // 600 × 400, over the small one, under the still pointer
    const QRect large = placedFrame(pin(1));
    ASSERT_TRUE(large.contains(small)) << pin(1).toStdString() << " over " << pin(0).toStdString();
    ASSERT_TRUE(runUntil([&] { return field(pin(1), "hovered") == QLatin1String("1"); })) << s.harness.transcript();

    // Away across the large pin only.
    pointerAt(QPoint(small.center().x(), large.top() + 10));
    pointerAt(away);
    EXPECT_TRUE(runUntil([&] { return idle(0); })) << pin(0).toStdString();
    EXPECT_EQ(field(pin(1), "hovered"), QLatin1String("0"));
    s.shot(QStringLiteral("covered-left"));

    // Both hidden, then shown again under the pointer, then left.
    s.harness.send("visible pin=0 off");
    ASSERT_TRUE(s.harness.line(QStringLiteral("visible pin=0 off")));
    s.harness.send("visible pin=1 off");
    ASSERT_TRUE(s.harness.line(QStringLiteral("visible pin=1 off")));
    pointerAt(small.center());
    s.harness.send("visible pin=0 on");
    ASSERT_TRUE(s.harness.line(QStringLiteral("visible pin=0 on")));
    ASSERT_TRUE(runUntil([&] {
        pointerAt(small.center() + QPoint(1, 0));
        pointerAt(small.center());
        return field(pin(0), "hovered") == QLatin1String("1");
    })) << s.harness.transcript();
    s.harness.send("visible pin=1 on");
    ASSERT_TRUE(s.harness.line(QStringLiteral("visible pin=1 on")));
    ASSERT_TRUE(runUntil([&] { return field(pin(1), "hovered") == QLatin1String("1"); })) << s.harness.transcript();
    pointerAt(QPoint(small.center().x(), large.top() + 10));
    pointerAt(away);
    EXPECT_TRUE(runUntil([&] { return idle(0); })) << pin(0).toStdString();
}

TEST(PinHarnessX11, RingLetsClicksThroughAndShowsNoBlack)
{
    PinSession s;
    const QRect area = s.screen->geometry();
    ASSERT_TRUE(s.open(area.center()));
    const QString pin = s.state().value(0);
    const QRect frame = rectField(pin, "frame");   // server pixels
    const QRect ring = rectField(pin, "ring_frame");
    ASSERT_FALSE(frame.isEmpty()) << pin.toStdString();
    EXPECT_EQ(ring, frame.adjusted(-frame.left() + ring.left(), -frame.top() + ring.top(),
                                   ring.right() - frame.right(), ring.bottom() - frame.bottom()));

    // Properties: on top, on every desktop, known by its role.
    const QString content = field(pin, "content");
    const QString props = xprop(content);
    EXPECT_TRUE(props.contains("_NET_WM_STATE_ABOVE")) << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_STATE_STICKY") || props.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295"))
        << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_STATE_SKIP_TASKBAR")) << props.toStdString();
    EXPECT_TRUE(QRegularExpression("WM_WINDOW_ROLE\\(STRING\\) = \"pin\\.[0-9A-F-]+\\.[0-9A-F-]+\\.image\"").match(props).hasMatch())
        << props.toStdString();

    // A click on the ring's shadow beside the image reaches the window beneath.
    const QPoint shadow(frame.left() - 24, frame.center().y()); // server pixels, left of the image
    const int before = s.beneath.presses;
    xdotool(at(shadow) << QStringLiteral("click") << QStringLiteral("1"));
    EXPECT_TRUE(runUntil([&] { return s.beneath.presses > before; })) << "press at " << shadow.x() << "," << shadow.y();

    // The ring's whole window holds no black pixel: no black margin, no black squares.
    const QImage shot = s.shot(QStringLiteral("ring"));
    int black = 0;
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (!frame.contains(x, y) && shot.rect().contains(x, y) && near(shot.pixel(x, y), Qt::black, 40))
                ++black;
    EXPECT_EQ(black, 0);

    // The border meets the image: on the middle row, the pixel just left of the first image
    // pixel is the border's (within a pixel), and the image starts where its window does.
    const int row = frame.center().y();
    int firstImage = -1;
    for (int x = ring.left(); x < frame.center().x(); ++x)
        if (near(shot.pixel(x, row), imageColour, 30)) {
            firstImage = x;
            break;
        }
    ASSERT_GE(firstImage, 0);
    EXPECT_LE(std::abs(firstImage - frame.left()), 1);
    // The border is grey-green (green above blue); the window beneath, shadowed or not, is
    // blue-cyan (blue above green), so a gap between border and image would show here. With a
    // compositor the border's antialiased line is blended with what it covers.
    const QRgb left = shot.pixel(firstImage - 1, row);
    EXPECT_GT(qGreen(left), qBlue(left)) << std::hex << shot.pixel(firstImage - 2, row) << " " << left;
}

TEST(PinHarnessX11, DeletingAPinInEditModeIsClean)
{
    PinSession s;
    ASSERT_TRUE(s.open(s.screen->geometry().center()));
    s.harness.send("edit pin=0");
    ASSERT_TRUE(s.harness.line(QStringLiteral("editing")));
    QStringList pins;
    QStringList stack = settledStack(s, pins, [&](const QStringList& r) {
        return r.value(0) == QStringLiteral("0.editor") && groupInOrder(r, 0, true, true);
    });
    s.shot(QStringLiteral("editing"));
    s.harness.send("close pin=0");
    ASSERT_TRUE(s.harness.line(QStringLiteral("closed")));
    s.state(&stack);
    EXPECT_TRUE(stack.filter(QRegularExpression("^0\\.")).isEmpty()) << stack.join(' ').toStdString();
}

namespace {

// The harness's active window by role ("1.image"), or "none".
QString keyWindow(PinSession& s)
{
    return s.reported(QStringLiteral("key "));
}

} // namespace

// The coordinator's road at a capture: a lease on the workspace leaves only the images on
// screen (what the capture then grabs, after the wait it makes for windows just hidden), and
// giving it back restores the panels, the pins' stacking and the key window, whatever the user
// did to them meanwhile.
TEST(PinHarnessX11, LeaseLeavesTheImagesAloneAndRestoreBringsTheRestBack)
{
    PinSession s;
    const XvfbOptions& options = X11Environment::server()->options();
    const QRect area = s.screen->geometry();
    ASSERT_TRUE(s.open(area.center() - QPoint(150, 100)));
    ASSERT_TRUE(s.open(area.center() + QPoint(50, 50)));
    QStringList pins;
    const auto frontIsOne = [](const QStringList& r) {
        return r.value(0) == QStringLiteral("1.actions") && r.indexOf("1.image") < r.indexOf("0.image");
    };
    settledStack(s, pins, frontIsOne);
    ASSERT_EQ(pins.size(), 2) << s.harness.transcript();
    // A click on the front pin makes it the key window.
    const QRect frame = rectField(pins[1], "frame"); // server pixels
    xdotool(at(frame.center()) << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(runUntil([&] { return keyWindow(s) == QLatin1String("1.image"); })) << s.harness.transcript();
    const QRect strip = rectField(pins[1], "strip_frame");
    const QRect badge = rectField(pins[1], "badge_frame");
    ASSERT_FALSE(strip.isEmpty()) << pins[1].toStdString();

    // Without a compositor the harness stops itself as it answers, so the grab below sees only
    // what the lease did, however late the harness would get to paint again. A compositor
    // repaints the screen in its own time, which the capture waits for.
    const bool stopped = !options.compositor;
    s.harness.send(stopped ? "lease stop" : "lease");
    const std::optional<QString> leased = s.harness.line(QStringLiteral("leased"));
    const pid_t harness = pid_t(s.harness.processId());
    const auto resume = qScopeGuard([&] {
        if (stopped)
            ::kill(harness, SIGCONT);
    });
    ASSERT_TRUE(leased) << s.harness.transcript();
    EXPECT_EQ(field(*leased, "hid"), "1");
    QStringList kept = field(*leased, "content").split(QLatin1Char(','));
    QStringList images{field(pins[0], "content"), field(pins[1], "content")};
    kept.sort();
    images.sort();
    EXPECT_EQ(kept, images);
    // What the capture grabs: the images whole where their panels were. A compositor repaints in
    // its own time and tells the server nothing of it: its picture is waited for.
    QImage during;
    const auto panelsGone = [&] {
        during = s.screen->grabWindow(0).toImage();
        return near(during.pixel(strip.center()), imageColour, 12) && near(during.pixel(badge.center()), imageColour, 12);
    };
    if (stopped) {
        ASSERT_TRUE(runUntil([&] { return ProcessStat::of(harness).state == 'T'; }, 10s)) << "the harness never stopped";
        panelsGone();
        ::kill(harness, SIGCONT);
    } else {
        runUntil(panelsGone, 10s);
    }
    during.setDevicePixelRatio(1);
    saveTestImage(during, QStringLiteral("pin-x11-leased-%1").arg(configName()));
    EXPECT_TRUE(near(during.pixel(strip.center()), imageColour, 12)) << "the strip is still on screen";
    EXPECT_TRUE(near(during.pixel(badge.center()), imageColour, 12)) << "the badge is still on screen";
    EXPECT_TRUE(near(during.pixel(frame.center()), imageColour, 12));
    // Just below the front image, where its border and shadow were: the window beneath, another
    // program's, once it has painted again.
    const QPoint below(frame.center().x(), frame.bottom() + 3);
    EXPECT_TRUE(runUntil([&] {
        QImage shot = s.screen->grabWindow(0).toImage();
        return near(shot.pixel(below), beneathColour, 20);
    }, 10s));

    // Meanwhile the back pin is raised and, with a window manager, takes the keyboard. Without
    // one another client's SetInputFocus (xdotool's, at the server's current time) would make
    // the server ignore our later request stamped with the last event time Qt saw; during a
    // real capture the focus moves only by our own requests.
    const QString back = field(pins[0], "content");
    if (options.windowManager) {
        xdotool({QStringLiteral("windowactivate"), back});
        ASSERT_TRUE(runUntil([&] { return keyWindow(s) == QLatin1String("0.image"); })) << s.harness.transcript();
    } else {
        xdotool({QStringLiteral("windowraise"), back});
        ASSERT_TRUE(runUntil([&] { return serverOrder(images).value(0) == back; }));
    }

    s.harness.send("restore");
    ASSERT_TRUE(s.harness.line(QStringLiteral("restored")));
    EXPECT_TRUE(runUntil([&] { return keyWindow(s) == QLatin1String("1.image"); })) << s.harness.transcript();
    settledStack(s, pins, [&](const QStringList& r) { return frontIsOne(r) && r.contains("1.scale"); });
    EXPECT_EQ(field(pins[1], "strip_shown"), "1");
    const QImage after = s.shot(QStringLiteral("restored"));
    EXPECT_FALSE(near(after.pixel(strip.center()), imageColour, 12)) << "the strip is back";
    // A second restore changes nothing.
    s.harness.send("restore");
    ASSERT_TRUE(s.harness.line(QStringLiteral("restored")));
    EXPECT_EQ(keyWindow(s), QLatin1String("1.image"));
}

namespace {

// The test's own connection to the server: what it reports of the root's children
// (ConfigureNotify for every restack and move of a top-level) and of one window's unmapping.
class ServerEvents {
public:
    ServerEvents() : m_xcb(XcbConnection::open())
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_xcb->get(), m_xcb->root(), XCB_CW_EVENT_MASK, &mask);
        XcbConnection::sync(m_xcb->get());
        drain();
    }

    // The ConfigureNotify events of the root's children during `span`.
    int configuresDuring(std::chrono::milliseconds span)
    {
        int count = 0;
        wait(span, [&](const xcb_generic_event_t* event) {
            count += (event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY;
            return false;
        });
        return count;
    }

    void watchUnmap(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_xcb->get(), window, XCB_CW_EVENT_MASK, &mask);
        XcbConnection::sync(m_xcb->get());
        drain();
        m_unmapping = window;
    }

    // The root's children configured, in the server's order, before the watched window was
    // unmapped; nothing when it was not within `deadline`.
    std::optional<int> configuresBeforeUnmap(std::chrono::milliseconds deadline)
    {
        int count = 0;
        const bool unmapped = wait(deadline, [&](const xcb_generic_event_t* event) {
            count += (event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY;
            return (event->response_type & 0x7f) == XCB_UNMAP_NOTIFY
                && reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == m_unmapping;
        });
        return unmapped ? std::optional(count) : std::nullopt;
    }

private:
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_xcb->get()))
            std::free(event);
    }

    // Hands each event to `done` until it answers true (true) or the span is over (false).
    bool wait(std::chrono::milliseconds span, const std::function<bool(const xcb_generic_event_t*)>& done)
    {
        return peer::pumpEvents(m_xcb->get(), done, span) == peer::Pumped::done;
    }

    std::unique_ptr<XcbConnection> m_xcb;
    xcb_window_t m_unmapping = XCB_WINDOW_NONE;
};

xcb_window_t windowId(const QString& text)
{
    return xcb_window_t(text.toULongLong(nullptr, 16));
}

} // namespace

// A pin in edit mode, overlapping another, with the pointer resting on its strip: nothing is
// restacked over and over (each restack moved the window under the pointer, whose crossing
// asked for another), the program stays idle, and "Done" answers at once.
TEST(PinHarnessX11, EditingWithThePointerOnTheStripIsQuiet)
{
    PinSession s;
    const double scale = X11Environment::server()->options().scale;
    const QRect area = s.screen->geometry();
    ASSERT_TRUE(s.open(area.center() - QPoint(100, 60)));
    ASSERT_TRUE(s.open(area.center() + QPoint(60, 40)));
    s.harness.send("edit pin=1");
    ASSERT_TRUE(s.harness.line(QStringLiteral("editing pin=1 ok=1"))) << s.harness.transcript();
    QStringList pins;
    settledStack(s, pins, [](const QStringList& r) { return r.value(0) == QStringLiteral("1.editor"); });
    ASSERT_EQ(pins.size(), 2);
    // On "Done", the strip's first button (29 points square, 5 in).
    const QRect strip = rectField(pins[1], "strip_frame");
    const QPoint done = strip.topLeft() + QPoint(qRound(19 * scale), qRound(19 * scale));
    pointTo(done);
    spin(500ms);

    ServerEvents server;
    const qint64 before = ProcessStat::of(s.harness.processId()).cpuTicks;
    const int restacks = server.configuresDuring(3s);
    const qint64 used = ProcessStat::of(s.harness.processId()).cpuTicks - before;
    EXPECT_LT(restacks, 10) << "top-levels configured in 3 s";
    EXPECT_LT(double(used) / double(sysconf(_SC_CLK_TCK)), 0.05 * 3 * sanitizerCpuFactor) << used << " ticks of CPU in 3 s";

    // "Done" answers at once: in the server's order its toolbar goes before anything is
    // restacked again and again (a clock would say more of the machine's load than of the pin).
    server.watchUnmap(windowId(field(pins[1], "chrome")));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    const std::optional<int> configured = server.configuresBeforeUnmap(10s);
    ASSERT_TRUE(configured) << "the toolbar still up 10 s after the click";
    EXPECT_LT(*configured, 10) << "top-levels configured between the click and the toolbar going";
    EXPECT_TRUE(runUntil([&] { return field(s.state().value(1), "editing") == QLatin1String("0"); }));
}

// A dock kept above the pins by its window manager's layer (trayer under a window manager of
// the test's own, which raises docks over whatever it raised; openbox keeps windows of its own
// above everything, off the screen) stands over a pin in edit mode: drawing on the pin, whose
// toolbar is placed again at every step, asks the server for no restack (ours cannot lift the
// pin above those), and the program stays idle.
TEST(PinHarnessX11, EditingUnderADockIsQuiet)
{
    const bool layered = !X11Environment::server()->options().windowManager;
    std::optional<HarnessProcess> wm;
    if (layered) {
        wm.emplace(QStringLiteral(VORLITH_PEER_WM));
        ASSERT_TRUE(wm->line(QStringLiteral("ready")));
    }
    PinSession s;
    const QRect area = s.screen->geometry();
    ASSERT_TRUE(s.open(QPoint(area.center().x(), area.top() + 230)));
    TestProcess dock;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), X11Environment::server()->display());
    dock.setProcessEnvironment(environment);
    dock.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                          QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                          QStringLiteral("--width"), QString::number(area.width() / 2),
                                          QStringLiteral("--height"), QStringLiteral("60"), QStringLiteral("--transparent"),
                                          QStringLiteral("false"), QStringLiteral("--tint"), QStringLiteral("0x303030")});
    ASSERT_TRUE(dock.waitForStarted());
    s.harness.send("edit pin=0");
    ASSERT_TRUE(s.harness.line(QStringLiteral("editing pin=0 ok=1"))) << s.harness.transcript();
    s.harness.send("tool pin=0 key=pen");
    ASSERT_TRUE(s.harness.line(QStringLiteral("tool pin=0")));
    // The dock over the pin's top left.
    QStringList pins;
    settledStack(s, pins, [](const QStringList& r) { return r.value(0) == QStringLiteral("0.editor"); });
    const QRect frame = rectField(pins.value(0), "frame");
    ASSERT_FALSE(frame.isEmpty()) << s.harness.transcript();
    ASSERT_TRUE(!layered || runUntil([&] {
        const QImage shot = s.screen->grabWindow(0).toImage();
        return !near(shot.pixel(frame.left() + 20, frame.top() + 5), imageColour, 40);
    })) << "no dock over the pin";
    spin(500ms);

    ServerEvents server;
    const qint64 before = ProcessStat::of(s.harness.processId()).cpuTicks;
    // Three strokes over 3 s on the image below the dock.
    const QPoint from = frame.center() + QPoint(-frame.width() / 4, 0);
    for (int stroke = 0; stroke < 3; ++stroke) {
        xdotool(at(from + QPoint(0, 30 * stroke)) << QStringLiteral("mousedown") << QStringLiteral("1"));
        for (int step = 1; step <= 10; ++step) {
            pointTo(from + QPoint(12 * step, 30 * stroke + (step % 3) * 6));
            spin(80ms);
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        spin(100ms);
    }
    const int restacks = server.configuresDuring(300ms);
    const qint64 used = ProcessStat::of(s.harness.processId()).cpuTicks - before;
    // A press may restack once (each stroke's press makes the pin the active one); each step
    // restacked everything before: 178 under openbox, 292 under the layered window manager.
    EXPECT_LT(restacks, 30) << "top-levels configured while drawing";
    EXPECT_LT(double(used) / double(sysconf(_SC_CLK_TCK)), 0.25 * 3 * sanitizerCpuFactor) << used << " ticks of CPU in 3 s";
    s.shot(QStringLiteral("editing-under-dock"));
    dock.terminate();
    dock.waitForFinished(3000);
}

// Pins left inactive while a compositor ran, and a 5 × 5 one: when the compositor stops,
// their rings, which then draw nothing, are hidden rather than left as opaque black frames.
X11_TEST_WHERE(PinHarnessX11, InactivePinsShowNoBlackWhenTheCompositorStops,
               "this test starts and stops its own compositor", !options.compositor)
{
    PinSession s;
    QImage tiny(5, 5, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(imageColour);
    const QString tinyFile = QStringLiteral("%1/pin-x11-tiny-%2.png").arg(testOutputDir()).arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(tiny.save(tinyFile));
    TestProcess compositor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), X11Environment::server()->display());
    compositor.setProcessEnvironment(environment);
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted());
    const auto composited = [&](const char* running) {
        return runUntil([&] { return s.reported(QStringLiteral("compositor=")) == QLatin1String(running); });
    };
    ASSERT_TRUE(composited("1"));

    pointTo(QPoint(1, 1)); // away from every pin
    const QRect area = s.screen->geometry();
    ASSERT_TRUE(s.open(area.topLeft() + QPoint(area.width() / 4, area.height() / 3)));
    s.harness.send(QStringLiteral("open %1 near=%2,%3").arg(tinyFile).arg(area.right() - 150).arg(area.top() + 150).toLocal8Bit());
    ASSERT_TRUE(s.harness.line(QStringLiteral("opened")));
    ASSERT_TRUE(s.open(area.bottomRight() - QPoint(area.width() / 4, 120))); // the active one
    spin(500ms);
    compositor.terminate();
    compositor.waitForFinished(3000);
    ASSERT_TRUE(composited("0"));
    spin(300ms);
    const QStringList pins = s.state();
    ASSERT_EQ(pins.size(), 3);
    const QImage shot = s.shot(QStringLiteral("compositor-stopped"));
    QFile::remove(tinyFile);
    // Only over the window beneath: the root around it is black by itself.
    const int margin = qCeil(4 * X11Environment::server()->options().scale) + 1;
    const QRect beneath = shot.rect().adjusted(margin, margin, -margin, -margin);
    // The active pin's badge and icons are dark of their own.
    const QRect active = rectField(pins[2], "ring_frame");
    for (int i = 0; i < 2; ++i) { // the inactive ones
        const QRect frame = rectField(pins[i], "frame");
        const QRect ring = rectField(pins[i], "ring_frame");
        int black = 0;
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x)
                if (!frame.contains(x, y) && beneath.contains(x, y) && !active.contains(x, y)
                    && near(shot.pixel(x, y), Qt::black, 40))
                    ++black;
        EXPECT_EQ(black, 0) << "around pin " << i;
    }
}

// The strip never becomes the active window, yet its buttons show their names; a secondary
// press on the band just outside the image (the ring's resize band, with a compositor) opens
// the pin's menu rather than starting a drag.
TEST(PinHarnessX11, TheStripNamesItsButtonsAndTheBandTakesTheMenuPress)
{
    PinSession s;
    const double scale = X11Environment::server()->options().scale;
    ASSERT_TRUE(s.open(s.screen->geometry().center()));
    QStringList pins;
    settledStack(s, pins, [](const QStringList& r) { return r.value(0) == QStringLiteral("0.actions"); });
    ASSERT_EQ(pins.size(), 1);
    const QRect strip = rectField(pins[0], "strip_frame");
    pointTo(strip.topLeft() + QPoint(qRound(51 * scale), qRound(19 * scale))); // "恢复100%"
    const auto toolTip = [&] { return s.reported(QStringLiteral("tooltip ")); };
    EXPECT_TRUE(runUntil([&] { return toolTip() == QStringLiteral("恢复100%"); }, 5s)) << toolTip().toStdString();
    s.shot(QStringLiteral("strip-tooltip"));

    if (!X11Environment::server()->options().compositor)
        return; // no resize bands: the press outside the border goes through to what is beneath
    const QRect frame = rectField(pins[0], "frame");
    const QPoint band(frame.left() - qRound(3 * scale), frame.center().y());
    xdotool(at(band) << QStringLiteral("click") << QStringLiteral("3"));
    EXPECT_TRUE(runUntil([&] { return field(s.state().value(0), "menu") == QLatin1String("1"); }))
        << s.harness.transcript();
    EXPECT_EQ(rectField(s.state().value(0), "frame"), frame) << "neither moved nor resized";
    s.shot(QStringLiteral("band-menu"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
}
