// Pins as a user handles them, through pin_harness under a real X server, with openbox,
// without a window manager and under openbox at scale 1.5 (where xdotool speaks server pixels
// and the pin logical points, so exact numbers hold within floating-point rounding): dragging the image and putting it back with Esc, dragging a corner
// and an edge, zooming with the wheel about the pointer, a double click into edit mode, an
// arrow drawn and copied (read back with xclip), the menu's "隐藏", and a half-typed strip value
// kept through the quit review's freeze. Screens are saved as
// build/test-output/pin-interaction-x11-*.png.
#include "editor/Xdotool.h"
#include "harness/ClipboardImage.h"
#include "harness/HarnessProcess.h"
#include "harness/ServerStack.h"
#include "support/ServerCondition.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vorlith;
using namespace vorlith::test;
using namespace std::chrono_literals;

namespace {

const QColor imageColour(60, 140, 90);

QString configName()
{
    const XvfbOptions& o = X11Environment::server()->options();
    return QStringLiteral("%1%2").arg(o.windowManager ? "wm" : "nowm",
                                      o.scale != 1 ? QStringLiteral("-scale%1").arg(o.scale) : QString());
}

double pixelScale()
{
    return X11Environment::server()->options().scale;
}

// A logical point (Qt's global coordinates, one screen at the origin) in server pixels, where
// xdotool moves the pointer.
QPoint native(QPointF logical)
{
    return (logical * pixelScale()).toPoint();
}

// Where Qt puts the pointer that xdotool moved to a server pixel.
QPointF logicalOf(QPoint pixel)
{
    return QPointF(pixel) / pixelScale();
}

// Equal within floating-point rounding: a logical delta is a pixel delta divided by the scale.
bool same(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

QRect rectOf(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
}

struct Viewport {
    QPointF origin;
    double scale = 0;
};

void xdo(const QStringList& arguments)
{
    xdotool(arguments);
}

struct Session {
    HarnessProcess harness{QStringLiteral(VORLITH_PIN_HARNESS)};
    QScreen* screen = QGuiApplication::primaryScreen();
    QString source;
    QString content; // the image window's id
    QSize size; // the image's pixels, one document point each

    explicit Session(QSize imageSize = QSize(600, 400)) : size(imageSize)
    {
        EXPECT_TRUE(harness.line(QStringLiteral("ready")));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(imageColour);
        source = QStringLiteral("%1/pin-interaction-source-%2.png").arg(testOutputDir()).arg(QCoreApplication::applicationPid());
        image.save(source);
        harness.send(QStringLiteral("open %1 near=%2,%3")
                         .arg(source)
                         .arg(screen->geometry().center().x())
                         .arg(screen->geometry().center().y())
                         .toLocal8Bit());
        const std::optional<QString> opened = harness.line(QStringLiteral("opened"));
        EXPECT_TRUE(opened) << harness.transcript();
        content = field(opened.value_or(QString()), QStringLiteral("content"));
        // The window manager maps and places the pin in its own time, and the pin follows where
        // it was put: the tests click where the viewport says, so they wait until the server
        // shows the image window there.
        EXPECT_TRUE(runUntil([&] { return shownWhereItSays(); }, 10s)) << harness.transcript() << "\n"
                                                                        << serverInfo(content).toStdString();
    }
    ~Session() { QFile::remove(source); }

    Viewport viewport()
    {
        harness.send("viewport pin=0");
        const std::optional<QString> line = harness.line(QStringLiteral("viewport"));
        if (!line)
            return {};
        const QStringList origin = field(*line, QStringLiteral("origin")).split(QLatin1Char(','));
        return {QPointF(origin.value(0).toDouble(), origin.value(1).toDouble()),
                field(*line, QStringLiteral("scale")).toDouble()};
    }

    // The image window is viewable, and its corner on the server is the viewport's, within
    // a pixel's rounding.
    bool shownWhereItSays()
    {
        if (content.isEmpty() || !serverViewable(content))
            return false;
        const Viewport v = viewport();
        const QPoint off = serverRect(content).topLeft() - native(v.origin);
        return v.scale > 0 && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
    }

    // Waits until the viewport satisfies `done`; answers the last one read.
    Viewport viewportWhen(const std::function<bool(const Viewport&)>& done)
    {
        Viewport v;
        runUntil([&] { return done(v = viewport()); }, 5s);
        return v;
    }

    QRect frame()
    {
        const Viewport v = viewport();
        return QRect(qRound(v.origin.x()), qRound(v.origin.y()), qRound(size.width() * v.scale),
                     qRound(size.height() * v.scale));
    }

    QImage shot(const QString& name)
    {
        spin(300ms);
        QImage image = screen->grabWindow(0).toImage();
        saveTestImage(image, QStringLiteral("pin-interaction-x11-%1-%2").arg(configName(), name));
        return image;
    }
};

void press(QPoint p)
{
    xdo(at(p) << QStringLiteral("mousedown") << QStringLiteral("1"));
}

void moveTo(QPoint p)
{
    xdo(at(p));
    spin(60ms);
}

void release()
{
    xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
}

} // namespace

TEST(PinInteractionX11, DragMovesExactlyAndEscPutsItBack)
{
    Session s;
    const Viewport before = s.viewport();
    ASSERT_GT(before.scale, 0) << s.harness.transcript();
    // 30 points right and 20 up, in server pixels.
    const QPoint by = native(QPointF(30, -20));
    const QPoint start = native(s.frame().center());
    press(start);
    moveTo(start + by / 3);
    moveTo(start + by);
    const QPointF target = before.origin + QPointF(30, -20);
    Viewport moved = s.viewportWhen([&](const Viewport& v) { return same(v.origin, target); });
    EXPECT_TRUE(same(moved.origin, target)) << moved.origin.x() << "," << moved.origin.y();
    EXPECT_EQ(moved.scale, before.scale);
    s.shot(QStringLiteral("dragged"));
    xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    moved = s.viewportWhen([&](const Viewport& v) { return v.origin == before.origin; });
    EXPECT_EQ(moved.origin, before.origin);
    release();
    spin(100ms);
    EXPECT_EQ(s.viewport().origin, before.origin);

    // A drag that ends with the release stays.
    press(start);
    moveTo(start + native(QPointF(15, 5)));
    moveTo(start + by);
    release();
    moved = s.viewportWhen([&](const Viewport& v) { return same(v.origin, target); });
    EXPECT_TRUE(same(moved.origin, target)) << moved.origin.x() << "," << moved.origin.y();
}

// A window manager that answers every request 600 ms late, as one does on a loaded machine:
// a drag held still in the middle for longer than that, then released, ends where the pointer
// put it. The image window, as the server has it, goes there and stays, and the strip stands
// with it: no answer to an earlier step, arriving late, takes the pin back.
X11_TEST_WHERE(PinInteractionX11, UnderAWindowManagerThatAnswersLateADragEndsWhereThePointerWent,
               "runs a window manager of its own", !options.windowManager)
{
    HarnessProcess wm(QStringLiteral(VORLITH_PEER_WM), {QStringLiteral("delay=600")});
    ASSERT_TRUE(wm.line(QStringLiteral("ready")));
    Session s;
    s.harness.send("state");
    const std::optional<QString> pin = s.harness.line(QStringLiteral("pin index=0"));
    ASSERT_TRUE(pin) << s.harness.transcript();
    const QString content = field(*pin, QStringLiteral("content"));
    const Viewport before = s.viewport();
    ASSERT_GT(before.scale, 0) << s.harness.transcript();
    const QPoint placed = native(before.origin);
    ASSERT_TRUE(runUntil([&] { return serverRect(content).topLeft() == placed; }, 5s));

    const QPoint by = native(QPointF(90, 60));
    const QPoint start = native(s.frame().center());
    press(start);
    moveTo(start + by / 3);
    spin(900ms); // held still while the window manager answers the first step
    moveTo(start + by * 2 / 3);
    moveTo(start + by);
    spin(300ms);
    release();
    const QPointF target = before.origin + QPointF(90, 60);
    EXPECT_TRUE(runUntil([&] { return serverRect(content).topLeft() == placed + by; }, 5s)) << serverRect(content).topLeft().x();
    // Every answer is in: the window manager has granted all it was passed, the harness has
    // seen the last of it (its window stands there), and asked for nothing more meanwhile.
    std::optional<QString> state;
    const auto answers = [&] {
        wm.send("answers");
        const std::optional<QString> line = wm.line(QStringLiteral("answers"));
        return line ? std::make_optional(std::pair(field(*line, QStringLiteral("pending")), field(*line, QStringLiteral("granted"))))
                    : std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] {
        const auto asked = answers();
        s.harness.send("state");
        state = s.harness.line(QStringLiteral("pin index=0"));
        const auto askedAgain = answers();
        return asked && asked->first == QLatin1String("0") && askedAgain == asked && state
               && rectOf(field(*state, QStringLiteral("frame"))).topLeft() == placed + by;
    }, 10s)) << s.harness.transcript();
    EXPECT_EQ(serverRect(content).topLeft(), placed + by);
    const Viewport after = s.viewport();
    EXPECT_TRUE(same(after.origin, target)) << after.origin.x() << "," << after.origin.y();
    const QRect frame = rectOf(field(*state, QStringLiteral("frame")));
    const QRect strip = rectOf(field(*state, QStringLiteral("strip_frame")));
    EXPECT_EQ(frame.topLeft(), placed + by);
    EXPECT_EQ(strip.right(), frame.right() - qRound(7 * pixelScale())) << state->toStdString();
    EXPECT_EQ(strip.top(), frame.top() + qRound(7 * pixelScale())) << state->toStdString();
    s.shot(QStringLiteral("late-window-manager"));
}

TEST(PinInteractionX11, CornerAndEdgeResizeAboutTheOppositeSide)
{
    Session s;
    const Viewport before = s.viewport();
    QRect frame = s.frame();
    // The bottom-right corner, 4 points inside the image, dragged 60 left and 40 up along the
    // diagonal: about the top-left corner.
    const QPoint corner = native(frame.bottomRight() - QPoint(3, 3));
    press(corner);
    moveTo(corner - native(QPointF(30, 20)));
    moveTo(corner - native(QPointF(60, 40)));
    release();
    const double expected = before.scale * std::hypot(600 * before.scale - 60, 400 * before.scale - 40)
                          / std::hypot(600 * before.scale, 400 * before.scale);
    Viewport after = s.viewportWhen([&](const Viewport& v) { return std::abs(v.scale - expected) < 1e-6; });
    EXPECT_NEAR(after.scale, expected, 1e-6);
    EXPECT_EQ(after.origin, before.origin);
    // The left edge, 100 to the left: about the right edge.
    frame = s.frame();
    const double right = after.origin.x() + 600 * after.scale;
    const QPoint edge = native(QPointF(frame.left() + 2, frame.center().y()));
    press(edge);
    moveTo(edge - native(QPointF(50, 0)));
    moveTo(edge - native(QPointF(100, 0)));
    release();
    const double widened = after.scale * (600 * after.scale + 100) / (600 * after.scale);
    after = s.viewportWhen([&](const Viewport& v) { return std::abs(v.scale - widened) < 1e-6; });
    EXPECT_NEAR(after.scale, widened, 1e-6);
    EXPECT_NEAR(after.origin.x() + 600 * after.scale, right, 1e-6);
    s.shot(QStringLiteral("resized"));
}

TEST(PinInteractionX11, WheelKeepsTheDocumentPointUnderThePointer)
{
    Session s;
    const QRect frame = s.frame();
    const QPoint pixel = native(frame.topLeft() + QPoint(frame.width() / 3, frame.height() / 4));
    const QPointF p = logicalOf(pixel);
    xdo(at(pixel));
    spin(100ms);
    Viewport v = s.viewport();
    const QPointF under = (p - v.origin) / v.scale;
    for (const char* button : {"4", "4", "5"}) {
        const double scale = v.scale;
        xdo({QStringLiteral("click"), QString::fromLatin1(button)});
        v = s.viewportWhen([&](const Viewport& now) { return now.scale != scale; });
        EXPECT_NE(v.scale, scale) << button;
        const QPointF now = (p - v.origin) / v.scale;
        EXPECT_LE(std::abs(now.x() - under.x()) * v.scale, 1.0) << button;
        EXPECT_LE(std::abs(now.y() - under.y()) * v.scale, 1.0) << button;
    }
}

TEST(PinInteractionX11, DoubleClickEditArrowCopy)
{
    // Low enough that the toolbar finds room beside it on a 768-pixel screen at 1.5.
    Session s(QSize(480, 300));
    const QRect frame = s.frame();
    const QRect pixels(native(frame.topLeft()), native(frame.bottomRight() + QPoint(1, 1)) - QPoint(1, 1));
    xdo(at(pixels.center()) << QStringLiteral("click") << QStringLiteral("--repeat") << QStringLiteral("2")
                           << QStringLiteral("--delay") << QStringLiteral("80") << QStringLiteral("1"));
    std::optional<QString> bar;
    ASSERT_TRUE(runUntil([&] {
        s.harness.send("toolbar pin=0");
        bar = s.harness.line(QStringLiteral("toolbar"));
        return bar && field(*bar, QStringLiteral("copy")) != QLatin1String("none") && !field(*bar, "copy").isEmpty();
    })) << s.harness.transcript();
    // The toolbar stands beside the pin, not over it.
    const QRect copyButton = rectOf(field(*bar, QStringLiteral("copy")));
    EXPECT_FALSE(pixels.contains(copyButton.center())) << bar->toStdString();
    // The keyboard stays with the image being edited: the chrome panel that shows the toolbar
    // never takes it on showing, so a tool's letter typed at once picks the tool.
    xdo({QStringLiteral("key"), QStringLiteral("e")});
    std::optional<QString> strip;
    ASSERT_TRUE(runUntil([&] {
        s.harness.send("strip pin=0");
        strip = s.harness.line(QStringLiteral("strip"));
        return strip && strip->contains(QStringLiteral(" tool=arrow"));
    })) << s.harness.transcript();
    EXPECT_TRUE(strip->contains(QStringLiteral(" focused=0"))) << strip->toStdString();
    const QPoint from = pixels.topLeft() + QPoint(pixels.width() / 4, pixels.height() / 4);
    const QPoint to = pixels.topLeft() + QPoint(pixels.width() * 3 / 4, pixels.height() * 3 / 4);
    press(from);
    moveTo((from + to) / 2);
    moveTo(to);
    release();
    // The arrow on the screen, then the copy button where the toolbar stands now: a busy
    // harness may still be placing it.
    const QPoint middle = (from + to) / 2;
    ASSERT_TRUE(runUntil([&] {
        const QColor shown = s.screen->grabWindow(0).toImage().pixelColor(middle);
        return shown.red() > 180 && shown.green() < 100;
    }, 10s)) << "no arrow on the screen";
    s.shot(QStringLiteral("arrow"));
    s.harness.send("toolbar pin=0");
    bar = s.harness.line(QStringLiteral("toolbar"));
    ASSERT_TRUE(bar) << s.harness.transcript();
    xdo(at(rectOf(field(*bar, QStringLiteral("copy"))).center()) << QStringLiteral("click") << QStringLiteral("1"));
    ASSERT_TRUE(s.harness.line(QStringLiteral("output pin=0"))) << s.harness.transcript();
    const std::optional<QImage> copied = clipboardPng();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), s.size);
    // The arrow's red lies along its line, from a quarter to three quarters of the image; the
    // rest is the image.
    int red = 0;
    const QPointF start(s.size.width() / 4.0, s.size.height() / 4.0);
    for (int i = 20; i < 80; ++i) {
        const QPointF along = start + QPointF(s.size.width(), s.size.height()) * (i / 200.0);
        const QColor c = copied->pixelColor(along.toPoint());
        if (c.red() > 180 && c.green() < 100)
            ++red;
    }
    EXPECT_GT(red, 30);
    EXPECT_EQ(copied->pixelColor(s.size.width() - 20, 20), imageColour);
}

TEST(PinInteractionX11, MenuHides)
{
    Session s;
    const QRect frame = s.frame();
    s.harness.send(QStringLiteral("menu pin=0 at=%1,%2").arg(frame.center().x()).arg(frame.center().y()).toLocal8Bit());
    const std::optional<QString> menu = s.harness.line(QStringLiteral("menu"));
    ASSERT_TRUE(menu) << s.harness.transcript();
    const QRect hide = rectOf(field(*menu, QStringLiteral("item4")));
    ASSERT_FALSE(hide.isEmpty()) << menu->toStdString();
    s.shot(QStringLiteral("menu"));
    xdo(at(hide.center()) << QStringLiteral("click") << QStringLiteral("1"));
    EXPECT_TRUE(runUntil([&] {
        s.harness.send("state");
        const std::optional<QString> pin = s.harness.line(QStringLiteral("pin index=0"));
        return pin && field(*pin, QStringLiteral("visible")) == QLatin1String("0");
    })) << s.harness.transcript();
}

TEST(PinInteractionX11, HalfTypedFieldSurvivesFreezeAndThaw)
{
    Session s;
    s.harness.send("edit pin=0");
    ASSERT_TRUE(s.harness.line(QStringLiteral("editing")));
    s.harness.send("tool pin=0 key=pen");
    ASSERT_TRUE(s.harness.line(QStringLiteral("tool")));
    s.harness.send("strip pin=0");
    std::optional<QString> strip = s.harness.line(QStringLiteral("strip"));
    ASSERT_TRUE(strip);
    const QRect box = rectOf(field(*strip, QStringLiteral("field")));
    ASSERT_FALSE(box.isEmpty()) << strip->toStdString();
    const QString width = field(*strip, QStringLiteral("width"));
    xdo(at(box.center()) << QStringLiteral("click") << QStringLiteral("1"));
    // Typed once the clicked field has the keyboard, as the server says.
    ASSERT_TRUE(runUntil([&] {
        s.harness.send("strip pin=0");
        strip = s.harness.line(QStringLiteral("strip"));
        return strip && field(*strip, "focused") == QLatin1String("1") && field(*strip, "keyboard") == QLatin1String("1");
    })) << s.harness.transcript();
    xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("7")});
    ASSERT_TRUE(runUntil([&] {
        s.harness.send("strip pin=0");
        strip = s.harness.line(QStringLiteral("strip"));
        return strip && field(*strip, "text") == QLatin1String("7");
    })) << s.harness.transcript();
    s.shot(QStringLiteral("typed"));
    s.harness.send("freeze pin=0 on");
    ASSERT_TRUE(s.harness.line(QStringLiteral("frozen")));
    // Clicks and keys meanwhile change nothing.
    xdo(at(box.center()) << QStringLiteral("click") << QStringLiteral("1"));
    xdo({QStringLiteral("key"), QStringLiteral("8")});
    s.harness.send("caught-up");
    ASSERT_TRUE(s.harness.line(QStringLiteral("caught-up")));
    s.harness.send("freeze pin=0 off");
    ASSERT_TRUE(s.harness.line(QStringLiteral("frozen")));
    s.harness.send("strip pin=0");
    strip = s.harness.line(QStringLiteral("strip"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(field(*strip, "text"), "7") << strip->toStdString();
    EXPECT_EQ(field(*strip, "focused"), "1");
    EXPECT_EQ(field(*strip, "readonly"), "0");
    EXPECT_EQ(field(*strip, "width"), width) << "the document is unchanged";
    s.shot(QStringLiteral("thawed"));
}

// The harness's own drag and wheel commands (Qt events in the pin's process, for scripts and
// benchmarks without xdotool) go the same road: exact moves, Esc puts back, a notch zooms by
// e^0.05 about the point.
TEST(PinInteractionX11, HarnessDragAndWheelCommands)
{
    Session s;
    const Viewport before = s.viewport();
    ASSERT_GT(before.scale, 0) << s.harness.transcript();
    const auto answered = [&](const char* command, const QString& prefix) {
        s.harness.send(command);
        const std::optional<QString> line = s.harness.line(prefix);
        EXPECT_TRUE(line) << s.harness.transcript();
        const QStringList origin = field(line.value_or(QString()), QStringLiteral("origin")).split(QLatin1Char(','));
        return Viewport{QPointF(origin.value(0).toDouble(), origin.value(1).toDouble()),
                        field(line.value_or(QString()), QStringLiteral("scale")).toDouble()};
    };
    Viewport v = answered("drag pin=0 by=30,-20 cancel", QStringLiteral("dragged"));
    EXPECT_EQ(v.origin, before.origin);
    v = answered("drag pin=0 by=30,-20", QStringLiteral("dragged"));
    EXPECT_EQ(v.origin, before.origin + QPointF(30, -20));
    EXPECT_EQ(v.scale, before.scale);

    const QPointF p = v.origin + QPointF(100, 80);
    const QPointF under = (p - v.origin) / v.scale;
    const Viewport zoomed = answered(QStringLiteral("wheel pin=0 at=%1,%2 delta=-120").arg(p.x()).arg(p.y()).toLatin1().constData(),
                                     QStringLiteral("wheeled"));
    EXPECT_NEAR(zoomed.scale, v.scale * std::exp(-0.05), 1e-9);
    EXPECT_LE(std::abs((p - zoomed.origin).x() / zoomed.scale - under.x()) * zoomed.scale, 1e-6);
    EXPECT_LE(std::abs((p - zoomed.origin).y() / zoomed.scale - under.y()) * zoomed.scale, 1e-6);
}
