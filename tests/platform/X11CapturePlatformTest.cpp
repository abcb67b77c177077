/*
 * Exercises the X11 capture platform against a live X server, through CaptureService and through
 * the platform's own calls. It covers one frozen image per monitor at native pixel size, window
 * candidates, hiding and restoring our own windows, and the window list's owners, layers, opacity,
 * stacking order and bounds. It also covers both screen-grabber read methods, the
 * screen-to-monitor mapping, the Wayland refusal in the platform factory, and how often the server
 * is read. Tests build windows with shared helpers and wait for them to be exposed or drawn before
 * capturing. They compare in native pixels, converting to points with options().scale, and branch
 * on options().windowManager and options().compositor, so the same tests hold under each server
 * configuration.
 */
#include "app/capture/CaptureFailure.h"
#include "app/capture/CaptureService.h"
#include "core/Async.h"
#include "platform/CapturePlatformFactory.h"
#include "platform/UnavailableCapturePlatform.h"
#include "platform/x11/X11CapturePlatform.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"
#include "rendering/Bitmap.h"
#include "support/MemoryLogSink.h"
#include "support/ProgramWindows.h"
#include "support/ServerCondition.h"
#include "support/TaskOutcome.h"
#include "support/TestSupport.h"
#include "support/X11Environment.h"
#include "X11CaptureHelpers.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <unistd.h>

using namespace vorlith;
using namespace vorlith::test;


TEST(X11CapturePlatform, FreezesEachMonitorAtItsNativeSize)
{
    // Log capture starts before the platform and service exist, so the events of the whole
    // capture, including its very first one, are recorded for the checks at the end.
    ScopedLogCapture log;
    // Kept as its own shared_ptr so that displayBounds can later be asked of the same instance the
    // service captured with.
    auto platform = std::make_shared<X11CapturePlatform>();
    CaptureService service(platform);
    const std::vector<FrozenDisplay> frames = captureAll(service);
    ASSERT_EQ(int(frames.size()), options().monitors);

    const double scale = options().scale;
    for (int i = 0; i < options().monitors; ++i) {
        SCOPED_TRACE(i);
        QScreen* screen = screenAt(i);
        const FrozenDisplay* frame = frameOf(frames, screen);
        ASSERT_NE(frame, nullptr);
        // The image is in native pixels, while geometry.size is Qt's logical size: at scale 2 a
        // 1920x1080 monitor gives a 1920x1080 image, a pixelSize of 1920x1080, a logical size of
        // 960x540 and a backingScale of 2.
        EXPECT_EQ(frame->image.size(), QSize(options().width, options().height));
        EXPECT_EQ(frame->geometry.pixelSize, (Size{double(options().width), double(options().height)}));
        EXPECT_EQ(frame->geometry.size, toSize(QSizeF(screen->geometry().size())));
        EXPECT_DOUBLE_EQ(frame->backingScale, scale);
        EXPECT_EQ(frame->image.pixels().format(), Bitmap::format);
        EXPECT_EQ(frame->image.pixels().colorSpace(), QColorSpace(QColorSpace::SRgb));
        // A captured frame is opaque: the sample pixel must carry full alpha.
        EXPECT_EQ(qAlpha(frame->image.pixels().pixel(5, 5)), 255);
        // displayBounds is in native root coordinates, so it matches the monitor's native
        // rectangle rather than Qt's logical one.
        EXPECT_EQ(platform->displayBounds(frame->id), toRect(QRectF(nativeMonitor(i))));
        saveTestImage(frame->image.pixels(), QStringLiteral("x11-capture-%1-monitor%2").arg(configName()).arg(i + 1));
    }
    // Each monitor's frame carries its own display ID.
    EXPECT_NE(frames[0].id, frames[1].id);
    // One frame-ready event per monitor, no more.
    EXPECT_EQ(log.events().filter("capture.frame.ready").size(), options().monitors);
    EXPECT_EQ(log.events().first(), "permission.preflight=true");
}

TEST(X11CapturePlatform, ForeignWindowIsACandidateAndIsInThePixels)
{
    // The foreign window, owned by another process, starts 200 px inside the second monitor, so it
    // lies wholly on that monitor.
    const QRect monitor = nativeMonitor(1);
    ForeignWindow foreign(QRect(monitor.x() + 200, 150, 300, 200), orange);
    ASSERT_TRUE(foreign.ready());
    const QRect client = foreign.nativeRect();
    // The pointer rests on the window: it must not show in the frozen image.
    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xdotool"),
                                            {QStringLiteral("mousemove"), QString::number(client.center().x()),
                                             QString::number(client.center().y())}),
              0);
    // The probe sits 20 px off the centre, away from the pointer, so it tests only that the window
    // has been drawn on the root before the capture.
    ASSERT_TRUE(runUntil([&] { return rootPixel(client.center() + QPoint(20, 20)) == orange; }, 10s));

    CaptureService service(std::make_shared<X11CapturePlatform>());
    const std::vector<FrozenDisplay> frames = captureAll(service);
    const FrozenDisplay* frame = frameOf(frames, screenAt(1));
    ASSERT_NE(frame, nullptr);
    saveTestImage(frame->image.pixels(), QStringLiteral("x11-capture-%1-foreign-window").arg(configName()));

    const double scale = options().scale;
    // Converts the client's native rectangle into points local to the monitor, the unit in which
    // candidates are given.
    const Rect expected = localPoints(client, monitor, scale);
    std::vector<Rect> found;
    for (const WindowCandidate& candidate : frame->candidates)
        if (candidate.owner == foreign.pid())
            found.push_back(candidate.rect);
    ASSERT_EQ(found.size(), 1u);
    // With a window manager the candidate is the frame around the client, decorations included, so
    // only containment can be asserted; without one the candidate must be exactly the client.
    if (options().windowManager) {
        EXPECT_TRUE(containsRect(found[0], expected)) << "the frame holds the client";
    } else {
        EXPECT_DOUBLE_EQ(found[0].origin.x, expected.origin.x);
        EXPECT_DOUBLE_EQ(found[0].origin.y, expected.origin.y);
        EXPECT_DOUBLE_EQ(found[0].size.width, expected.size.width);
        EXPECT_DOUBLE_EQ(found[0].size.height, expected.size.height);
    }
    const QPoint centre = client.center() - monitor.topLeft();
    // A 17x17 block is sampled every 2 px around the spot the pointer rests on: every sample must
    // be orange, so the cursor is not in the frozen image.
    for (int dy = -8; dy <= 8; dy += 2)
        for (int dx = -8; dx <= 8; dx += 2)
            ASSERT_EQ(frame->image.pixels().pixel(centre + QPoint(dx, dy)), orange) << "no cursor at " << dx << "," << dy;
    // Just above and left of the client the pixel is not orange, so the window sits where expected
    // and the image is not orange throughout.
    EXPECT_NE(frame->image.pixels().pixel(client.topLeft() - monitor.topLeft() - QPoint(3, 3)), orange);

    const FrozenDisplay* first = frameOf(frames, screenAt(0));
    ASSERT_NE(first, nullptr);
    // The first monitor's frame must not offer the foreign window, because candidates are limited
    // to the display they lie on.
    for (const WindowCandidate& candidate : first->candidates)
        EXPECT_NE(candidate.owner, foreign.pid()) << "the window lies wholly on the second monitor";
}

TEST(X11CapturePlatform, OwnWindowsStayOutOfTheImageUnlessIncluded)
{
    QScreen* screen = screenAt(0);
    // Shows two windows of this process on the first screen: one expected to be taken off the
    // screen for the capture, one expected to stay.
    OwnWindowPair windows;
    ASSERT_TRUE(windows.show(screen));
    ColourWindow& hidden = windows.hidden;
    ColourWindow& kept = windows.kept;
    // Native positions are recorded before the capture so that the hidden window's restoration can
    // be checked against them.
    const QRect hiddenNative = nativeGeometry(hidden);
    const QRect keptNative = nativeGeometry(kept);

    CaptureService service(std::make_shared<X11CapturePlatform>());
    // Only the kept window's native ID is included, so the other window of ours is left out of the
    // image.
    service.setIncludedOwnWindowIDs({quint32(kept.winId())});
    const std::vector<FrozenDisplay> frames = captureAll(service);
    const FrozenDisplay* frame = frameOf(frames, screen);
    ASSERT_NE(frame, nullptr);
    saveTestImage(frame->image.pixels(), QStringLiteral("x11-capture-%1-own-windows").arg(configName()));

    const QRect monitor = nativeMonitor(0);
    // Magenta missing at the hidden window's centre shows it was off the screen when the image was
    // taken, while cyan shows the included one stayed.
    EXPECT_NE(frame->image.pixels().pixel(hiddenNative.center() - monitor.topLeft()), magenta);
    EXPECT_EQ(frame->image.pixels().pixel(keptNative.center() - monitor.topLeft()), cyan);

    const Rect keptPoints = localPoints(keptNative, monitor, options().scale);
    std::vector<Rect> own;
    for (const WindowCandidate& candidate : frame->candidates)
        if (candidate.owner == qint32(::getpid()))
            own.push_back(candidate.rect);
    // The excluded window of ours must not turn up as a candidate even though it is back on the
    // screen afterwards.
    ASSERT_EQ(own.size(), 1u) << "only the included window of ours can be picked";
    EXPECT_TRUE(containsRect(own[0], keptPoints));
    if (!options().windowManager) {
        // Without a window manager there is no frame, so the candidate equals the kept window's Qt
        // geometry moved to screen-local points.
        EXPECT_EQ(own[0], toRect(QRectF(kept.geometry().translated(-screen->geometry().topLeft()))));
    }

    // The hidden window comes back where it was.
    EXPECT_TRUE(shownAndDrawn(hidden, magenta));
    // Restoration puts the window back at the very same native position.
    EXPECT_EQ(nativeGeometry(hidden), hiddenNative);
}

// A window of ours that the application hides or closes while the capture has it off the
// screen stays hidden: the capture brings back only what it took away.
TEST(X11CapturePlatform, WindowHiddenByItsOwnerDuringTheCaptureStaysHidden)
{
    QScreen* screen = screenAt(0);
    const QPoint origin = screen->geometry().topLeft();
    ColourWindow hiddenMeanwhile(magenta);
    ColourWindow closedMeanwhile(orange);
    ColourWindow untouched(cyan);
    hiddenMeanwhile.setGeometry(QRect(origin + QPoint(100, 120), QSize(200, 140)));
    closedMeanwhile.setGeometry(QRect(origin + QPoint(340, 120), QSize(200, 140)));
    untouched.setGeometry(QRect(origin + QPoint(580, 120), QSize(200, 140)));
    // Three windows 240 px apart in a row: one to be hidden, one to be closed and one left alone
    // as a control.
    for (ColourWindow* window : {&hiddenMeanwhile, &closedMeanwhile, &untouched})
        window->show();
    ASSERT_TRUE(shownAndDrawn(hiddenMeanwhile, magenta));
    ASSERT_TRUE(shownAndDrawn(closedMeanwhile, orange));
    ASSERT_TRUE(shownAndDrawn(untouched, cyan));

    // The owner acts on the first turn of the event loop, while the capture waits for the
    // screen to redraw without our windows.
    std::optional<bool> concealedWhenHidden;
    // A zero-delay timer fires on the first turn of the event loop, which captureAll runs; by then
    // the capture must already have hidden our windows, which the recorded flag proves.
    QTimer::singleShot(0, [&] {
        concealedWhenHidden = !hiddenMeanwhile.isVisible();
        hiddenMeanwhile.hide();
        closedMeanwhile.close();
    });
    CaptureService service(std::make_shared<X11CapturePlatform>());
    const std::vector<FrozenDisplay> frames = captureAll(service);
    ASSERT_FALSE(frames.empty());
    // The flag is set only if the timer ran during the capture, and it must show the window
    // already concealed when the owner acted.
    ASSERT_EQ(concealedWhenHidden, std::optional<bool>(true));

    EXPECT_TRUE(shownAndDrawn(untouched, cyan));
    // What the concealment's end asked of the server has been done, and its answers read.
    ASSERT_TRUE(qtCaughtUp());
    EXPECT_FALSE(hiddenMeanwhile.isVisible());
    EXPECT_FALSE(closedMeanwhile.isVisible());
    // The root no longer shows either colour, so the capture did not map the windows back after
    // their owner hid or closed them.
    EXPECT_NE(rootPixel(nativeGeometry(hiddenMeanwhile).center()), magenta);
    EXPECT_NE(rootPixel(nativeGeometry(closedMeanwhile).center()), orange);
}

TEST(X11CapturePlatform, WindowListReadsOwnerLayerAlphaAndOrder)
{
    const QPoint origin = screenAt(0)->geometry().topLeft();
    ColourWindow normal(Qt::darkGreen);
    ColourWindow onTop(Qt::darkBlue, Qt::WindowStaysOnTopHint);
    ColourWindow popup(Qt::darkRed, Qt::BypassWindowManagerHint | Qt::FramelessWindowHint);
    ColourWindow faded(Qt::darkYellow);
    ColourWindow unmapped(Qt::gray);
    // Draws its own decorations, so it asks the window manager for none (as GTK does): an
    // invisible shadow of 10 left and right, 5 above, 15 below.
    ColourWindow decorated(Qt::darkCyan, Qt::FramelessWindowHint);
    // Asks for half opacity; whether the list reports 0.5 depends on a compositing manager being
    // present.
    faded.setWindowOpacity(0.5);
    int i = 0;
    // Lays the six windows out in a row 90 px apart, each 80x60 at y 500: x offsets 60, 150, 240,
    // 330, 420 and 510.
    for (ColourWindow* w : {&normal, &onTop, &popup, &faded, &unmapped, &decorated})
        w->setGeometry(QRect(origin + QPoint(60 + 90 * i++, 500), QSize(80, 60)));
    const QString decoratedID = QString::number(decorated.winId());
    // Sets the client-side decoration extents left, right, top and bottom as 32-bit cardinals,
    // before the window is shown.
    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xprop"),
                                            {QStringLiteral("-id"), decoratedID, QStringLiteral("-f"),
                                             QStringLiteral("_GTK_FRAME_EXTENTS"), QStringLiteral("32c"),
                                             QStringLiteral("-set"), QStringLiteral("_GTK_FRAME_EXTENTS"),
                                             QStringLiteral("10,10,5,15")}),
              0);
    for (ColourWindow* w : {&normal, &onTop, &popup, &faded, &decorated})
        w->show();
    // Calling winId creates the native window without showing it, so it exists on the server but
    // is never mapped.
    unmapped.winId(); // a native window that is never mapped
    // Each shown window must be exposed before the list is read, otherwise it could be missing or
    // out of order.
    for (ColourWindow* w : {&normal, &onTop, &popup, &faded, &decorated})
        ASSERT_TRUE(runUntil([&] { return w->windowHandle()->isExposed(); }, 10s));
    ForeignWindow foreign(QRect(nativeMonitor(1).x() + 50, 50, 60, 60), orange);
    ASSERT_TRUE(foreign.ready());

    X11CapturePlatform platform;
    std::vector<WindowListEntry> entries;
    const auto find = [&](quint32 number) -> const WindowListEntry* {
        for (const WindowListEntry& e : entries)
            if (e.number == number)
                return &e;
        return nullptr;
    };
    // indexOf gives the entry's position in the list, or -1 when the window is absent.
    const auto indexOf = [&](quint32 number) {
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (entries[k].number == number)
                return int(k);
        return -1;
    };
    entries = platform.windowList();
    // Front to back: each window mapped later lies above the ones before it.
    const int foreignIndex = indexOf(foreign.id());
    const int fadedIndex = indexOf(quint32(faded.winId()));
    const int normalIndex = indexOf(quint32(normal.winId()));
    ASSERT_GE(foreignIndex, 0);
    EXPECT_LT(foreignIndex, fadedIndex);
    EXPECT_LT(fadedIndex, normalIndex);

    // Expected layer and alpha for each of our mapped windows; the override-redirect popup gets
    // its own layer, as does the stay-on-top one.
    const struct {
        ColourWindow* window;
        int layer;
        double alpha;
    } expected[] = {
        {&normal, X11WindowList::normalLayer, 1.0},
        {&onTop, X11WindowList::aboveLayer, 1.0},
        {&popup, X11WindowList::overrideRedirectLayer, 1.0},
        // Without a compositing manager the window is drawn opaque whatever it asks for.
        {&faded, X11WindowList::normalLayer, options().compositor ? 0.5 : 1.0},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.window->winId());
        const WindowListEntry* entry = find(quint32(e.window->winId()));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->ownerPID, qint32(::getpid()));
        EXPECT_EQ(entry->layer, e.layer);
        // Alpha is optional in an entry but must be present for every mapped window here.
        ASSERT_TRUE(entry->alpha);
        EXPECT_NEAR(*entry->alpha, e.alpha, 0.01);
        EXPECT_EQ(entry->isOnscreen, true);
        EXPECT_EQ(entry->sharingState, int(sharingReadOnly));
        ASSERT_TRUE(entry->bounds);
        // Bounds must at least contain the native geometry; only without a window manager, with no
        // frame around it, must they match exactly.
        EXPECT_TRUE(entry->bounds->containsRect(toRect(QRectF(nativeGeometry(*e.window)))));
        if (!options().windowManager) {
            EXPECT_EQ(*entry->bounds, toRect(QRectF(nativeGeometry(*e.window))));
        }
    }
    // A window that was never mapped is not listed at all.
    EXPECT_EQ(find(quint32(unmapped.winId())), nullptr);

    const WindowListEntry* csd = find(quint32(decorated.winId()));
    ASSERT_NE(csd, nullptr);
    ASSERT_TRUE(csd->bounds);
    const QRect drawn = nativeGeometry(decorated);
    // The bounds leave out the declared shadow: an 80x60 window at (x, y) is reported as 60x40 at
    // (x + 10, y + 5).
    EXPECT_EQ(*csd->bounds, toRect(QRectF(drawn.adjusted(10, 5, -10, -15))));

    const WindowListEntry* other = find(foreign.id());
    ASSERT_NE(other, nullptr);
    // Another process's window is attributed to that process.
    EXPECT_EQ(other->ownerPID, foreign.pid());
    EXPECT_EQ(other->layer, X11WindowList::normalLayer);
}

// Both ways of reading the root must give the same pixels and lend their segments alike.
const char* methodName(X11ScreenGrabber::Method method)
{
    // Gives the name used as the suffix of each parameterised test.
    return method == X11ScreenGrabber::Method::Composite ? "Composite" : "GetImage";
}

// Parameterised over the grabber's read method, so each test below runs once with Composite and
// once with GetImage.
class X11ScreenGrabberTest : public ::testing::TestWithParam<X11ScreenGrabber::Method> {};

// The name generator turns each method into a readable test name instead of a numeric index.
INSTANTIATE_TEST_SUITE_P(Methods, X11ScreenGrabberTest,
                         ::testing::Values(X11ScreenGrabber::Method::Composite, X11ScreenGrabber::Method::GetImage),
                         [](const ::testing::TestParamInfo<X11ScreenGrabber::Method>& info) {
                             return std::string(methodName(info.param));
                         });

TEST_P(X11ScreenGrabberTest, ReadsTheSamePixelsAsQtAtAnyRectangle)
{
    // A gradient window of ours and a flat one of another process give every band something
    // different to copy.
    GradientWindow gradient(QColor(10, 200, 30), QColor(250, 20, 140));
    // A 500x700 gradient at (30, 40) on the first screen, beside a tall 200x900 flat window of
    // another process.
    gradient.setGeometry(QRect(screenAt(0)->geometry().topLeft() + QPoint(30, 40), QSize(500, 700)));
    gradient.show();
    ForeignWindow foreign(QRect(700, 300, 200, 900), orange);
    ASSERT_TRUE(foreign.ready());
    ASSERT_TRUE(runUntil([&] { return gradient.windowHandle()->isExposed(); }));
    // Waits until the gradient's centre no longer reads opaque black on the root, that is, until
    // the window has actually been drawn.
    ASSERT_TRUE(runUntil([&] { return rootPixel(nativeGeometry(gradient).center()) != 0xff000000u; }, 10s));

    X11ScreenGrabber grabber(GetParam());
    // Both methods must be usable on the test server; the grabber reports which one it really
    // uses.
    ASSERT_TRUE(grabber.isAvailable()) << "Xvfb shares memory with local clients";
    EXPECT_EQ(grabber.method(), GetParam()) << "Xvfb has shared pixmaps and RENDER";
    // Rectangles of many shapes: the whole first monitor, a large one at odd offsets, a tiny 3x2
    // and a single row, so odd sizes and partial bands are covered.
    for (const QRect& rect : {nativeMonitor(0), QRect(17, 33, 1001, 1031), QRect(5, 7, 3, 2), QRect(9, 11, 37, 1)}) {
        // The widths differ, so the trace tells the rectangles apart.
        SCOPED_TRACE(rect.width());
        // A window manager may still be redrawing its decorations: compare once the screen
        // holds still between Qt's grab and ours.
        QPoint difference;
        // Retries for up to 5 s until Qt's grab and ours agree; the last difference is asserted
        // afterwards, so a lasting mismatch still fails.
        runUntil([&] {
            // Qt's grab covers the whole screen and is cut to the same rectangle for comparison.
            const QImage reference = screenAt(0)->grabWindow(0).toImage();
            const QImage image = grabber.grab(rect);
            EXPECT_EQ(image.size(), rect.size());
            EXPECT_EQ(image.format(), Bitmap::format);
            // firstDifference yields (-1, -1) when the images match.
            difference = firstDifference(image, reference.copy(rect));
            return difference == QPoint(-1, -1);
        }, 5s);
        EXPECT_EQ(difference, QPoint(-1, -1));
        // The comparison reads colours only: every pixel must also be opaque, on every row of
        // every band, odd heights included.
        const QImage image = grabber.grab(rect);
        QPoint translucent(-1, -1);
        // Scanning stops at the first translucent pixel: the inner break leaves the row, and the
        // outer condition ends the scan once a pixel is recorded.
        for (int y = 0; y < image.height() && translucent.y() < 0; ++y) {
            // Reading rows as QRgb relies on the 32-bit-per-pixel format asserted inside the loop
            // above.
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(row[x]) != 255) {
                    translucent = QPoint(x, y);
                    break;
                }
            }
        }
        EXPECT_EQ(translucent, QPoint(-1, -1));
    }
    // A rectangle wholly outside the root yields a null image rather than an error.
    EXPECT_TRUE(grabber.grab(QRect(100000, 0, 10, 10)).isNull()) << "outside the root";
}

TEST_P(X11ScreenGrabberTest, AHeldImageKeepsItsPixelsThroughLaterGrabs)
{
    const QRect area(300, 300, 200, 200);
    QImage before;
    QImage after;
    {
        X11ScreenGrabber grabber(GetParam());
        ASSERT_TRUE(grabber.isAvailable());
        // The first image is held across the next grab to show that its memory is not reused while
        // still referenced.
        before = grabber.grab(nativeMonitor(0));
        ASSERT_FALSE(before.isNull());
        const QRgb old = before.pixel(area.center());

        ForeignWindow foreign(area, orange);
        ASSERT_TRUE(foreign.ready());
        ASSERT_TRUE(runUntil([&] { return rootPixel(area.center()) == orange; }, 10s));
        after = grabber.grab(nativeMonitor(0));
        ASSERT_FALSE(after.isNull());
        // While the first image is alive the second grab must use other memory, or the first would
        // change under its holder.
        EXPECT_NE(after.constBits(), before.constBits()) << "a segment still in use is not written again";
        EXPECT_EQ(after.pixel(area.center()), orange);
        // The held image still shows what was there before the foreign window appeared.
        EXPECT_EQ(before.pixel(area.center()), old);

        // Released, its memory serves the next grab.
        const uchar* released = before.constBits();
        before = QImage();
        const QImage again = grabber.grab(nativeMonitor(0));
        // Once released, the same memory serves the next grab, so memory in use is limited to the
        // images still held.
        EXPECT_EQ(again.constBits(), released);
    }
    // The images outlive the grabber and its connection.
    EXPECT_EQ(after.pixel(area.center()), orange);
    EXPECT_EQ(after.copy(QRect(area.center(), QSize(4, 4))).pixel(1, 1), orange);
}

TEST(X11CapturePlatform, ScreensJoinTheirMonitors)
{
    X11CapturePlatform platform;
    const std::vector<ScreenInfo> screens = platform.screens();
    ASSERT_EQ(int(screens.size()), options().monitors);
    for (int i = 0; i < options().monitors; ++i) {
        // Each screen must carry a display ID, whose bounds are native while the screen's frame is
        // Qt's logical geometry.
        ASSERT_TRUE(screens[i].displayID);
        EXPECT_EQ(platform.displayBounds(*screens[i].displayID), toRect(QRectF(nativeMonitor(i))));
        EXPECT_EQ(screens[i].frame, toRect(QRectF(screenAt(i)->geometry())));
        EXPECT_DOUBLE_EQ(screens[i].scale, options().scale);
    }
    // An ID that matches no monitor yields an empty Rect.
    EXPECT_EQ(platform.displayBounds(0xdeadbeef), Rect());
}

// A capture keeps its monitors, but not past a change of the displays: a monitor that shrank
// and came back is seen as it is once Qt has seen it, as a later recovery check needs.
X11_TEST_WHERE(X11CapturePlatform, AMonitorChangedAfterACaptureIsReadAfresh,
               "needs two monitors", options.monitors >= 2)
{
    // Runs only where at least two monitors exist; the first capture makes the platform read the
    // monitors once.
    auto platform = std::make_shared<X11CapturePlatform>();
    CaptureService service(platform);
    ASSERT_EQ(int(captureAll(service).size()), options().monitors);
    const QRect second = nativeMonitor(1);
    // Replaces the second monitor, keeping its origin and height and changing only its width; the
    // callback waits until Qt reports one screen, while the monitor is gone.
    const auto setSecond = [&](int width) {
        return replaceMonitor(QStringLiteral("VORLITH-2"), QRect(second.topLeft(), QSize(width, second.height())),
                              [] { runUntil([] { return QGuiApplication::screens().size() == 1; }, 10s); });
    };
    // Finds the platform screen whose frame matches Qt's second screen and returns that display's
    // bounds, or an empty Rect when none matches yet.
    const auto secondBounds = [&]() -> Rect {
        for (const ScreenInfo& screen : platform->screens())
            if (screen.displayID && screen.frame == toRect(QRectF(screenAt(1)->geometry())))
                return platform->displayBounds(*screen.displayID);
        return {};
    };
    struct Step {
        const char* name;
        int width;
    };
    // The monitor shrinks to half its width and then returns: a 1920 px monitor goes to 960 and
    // back to 1920.
    for (const Step step : {Step{"shrunk", second.width() / 2}, Step{"back", second.width()}}) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(setSecond(step.width), 0);
        // Waits until Qt sees both screens again and the second one's logical width times the
        // scale rounds to the new native width.
        ASSERT_TRUE(runUntil([&] { return QGuiApplication::screens().size() == 2
                                          && qRound(screenAt(1)->geometry().width() * options().scale) == step.width; },
                             10s));
        // The bounds must reflect the new width, not the monitor as read during the earlier
        // capture.
        EXPECT_EQ(secondBounds(), toRect(QRectF(QRect(second.topLeft(), QSize(step.width, second.height())))));
    }
}

TEST(X11CapturePlatform, RefusesWaylandSessions)
{
    // Builds an environment holding only the listed variables, so the cases do not depend on the
    // process's own environment.
    const auto env = [](std::initializer_list<std::pair<const char*, const char*>> values) {
        QProcessEnvironment e;
        for (const auto& [key, value] : values)
            e.insert(QString::fromLatin1(key), QString::fromLatin1(value));
        return e;
    };
    // Only the xcb platform with neither WAYLAND_DISPLAY set nor XDG_SESSION_TYPE set to wayland
    // counts as X11; any other Qt platform, offscreen included, is refused.
    const struct {
        QProcessEnvironment environment;
        const char* platform;
        bool wayland;
    } cases[] = {
        {env({}), "xcb", false},
        {env({{"XDG_SESSION_TYPE", "x11"}}), "xcb", false},
        {env({{"WAYLAND_DISPLAY", "wayland-0"}}), "xcb", true},
        {env({{"XDG_SESSION_TYPE", "wayland"}}), "xcb", true},
        {env({}), "wayland", true},
        {env({}), "offscreen", true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CapturePlatformFactory::isWaylandSession(c.environment, QString::fromLatin1(c.platform)), c.wayland);
        const auto platform = CapturePlatformFactory::make(c.environment, QString::fromLatin1(c.platform));
        // A refused session yields the unavailable platform instead of an X11 one.
        EXPECT_EQ(dynamic_cast<UnavailableCapturePlatform*>(platform.get()) != nullptr, c.wayland);
    }

    ScopedLogCapture log;
    // The variable is set only around the factory call without arguments, which reads the process
    // environment at that moment.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    CaptureService service(CapturePlatformFactory::make());
    qunsetenv("WAYLAND_DISPLAY");
    // finish drives the capture task to completion and holds its value or error.
    const auto outcome = finish(service.capture());
    // Capturing on the unavailable platform fails as unavailable and logs that error as its last
    // event.
    EXPECT_EQ(outcome.errorAs<CaptureFailure>(), CaptureFailure(CaptureFailure::unavailable));
    EXPECT_EQ(log.events().last(), "capture.error.domain=CaptureStreamErrorDomain.code=-3802");
}

TEST(X11CapturePlatform, AGrabOutlivesThePlatformThatStartedIt)
{
    auto platform = std::make_shared<X11CapturePlatform>();
    ScreenshotRequest request;
    // Asks for a screenshot of the first screen.
    request.displayID = *platform->screens().front().displayID;
    QCoro::Task<QImage> shot = platform->screenshot(request);
    // Dropping the last reference while the grab is under way must not cut it short: the task
    // still yields a full monitor-size image.
    platform.reset(); // the grab is under way on the worker pool
    const auto outcome = finish(std::move(shot));
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_EQ(outcome.value->size(), QSize(options().width, options().height));
}

namespace {

// Sets a property on a window with xprop, as another client would.
void setProperty(const QWidget& window, const char* name, const char* format, const QString& value)
{
    // Runs xprop against the widget's native window; calling winId creates that window, so the
    // property is set even before the widget is shown.
    ASSERT_EQ(X11Environment::server()->run(QStringLiteral("xprop"),
                                            {QStringLiteral("-id"), QString::number(window.winId()),
                                             QStringLiteral("-f"), QString::fromLatin1(name),
                                             QString::fromLatin1(format), QStringLiteral("-set"),
                                             QString::fromLatin1(name), value}),
              0);
}

} // namespace

TEST(X11CapturePlatform, WindowListReadsTypesBordersAndTheServersOwner)
{
    const QPoint origin = screenAt(0)->geometry().topLeft();
    ColourWindow desktop(Qt::darkGray), dock(Qt::darkGreen), notification(Qt::darkBlue), lying(Qt::darkRed),
        bordered(Qt::darkYellow);
    int i = 0;
    for (ColourWindow* w : {&desktop, &dock, &notification, &lying, &bordered})
        w->setGeometry(QRect(origin + QPoint(60 + 90 * i++, 300), QSize(80, 60)));
    // Window types are set before the windows are shown, so they are present when each is mapped.
    setProperty(desktop, "_NET_WM_WINDOW_TYPE", "32a", QStringLiteral("_NET_WM_WINDOW_TYPE_DESKTOP"));
    setProperty(dock, "_NET_WM_WINDOW_TYPE", "32a", QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"));
    setProperty(notification, "_NET_WM_WINDOW_TYPE", "32a", QStringLiteral("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
    for (ColourWindow* w : {&desktop, &dock, &notification, &lying, &bordered})
        w->show();
    for (ColourWindow* w : {&desktop, &dock, &notification, &lying, &bordered})
        ASSERT_TRUE(runUntil([&] { return w->windowHandle()->isExposed(); }, 10s));
    // A window whose _NET_WM_PID names another process: the server knows better.
    setProperty(lying, "_NET_WM_PID", "32c", QStringLiteral("1"));
    // An X border widens the window by its width on every side.
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection);
    const uint32_t border = 3;
    xcb_configure_window(connection->get(), xcb_window_t(bordered.winId()), XCB_CONFIG_WINDOW_BORDER_WIDTH, &border);
    // Synchronising makes sure the server has applied the border before the list is read.
    XcbConnection::sync(connection->get());

    X11CapturePlatform platform;
    const std::vector<WindowListEntry> entries = platform.windowList();
    const auto find = [&](const QWidget& w) -> const WindowListEntry* {
        for (const WindowListEntry& e : entries)
            if (e.number == quint32(w.winId()))
                return &e;
        return nullptr;
    };
    // Windows typed as desktop are left out of the list, while dock and notification windows get
    // layers of their own.
    EXPECT_EQ(find(desktop), nullptr) << "desktop windows are left out";
    ASSERT_NE(find(dock), nullptr);
    EXPECT_EQ(find(dock)->layer, X11WindowList::dockLayer);
    ASSERT_NE(find(notification), nullptr);
    EXPECT_EQ(find(notification)->layer, X11WindowList::notificationLayer);
    ASSERT_NE(find(lying), nullptr);
    EXPECT_EQ(find(lying)->ownerPID, qint32(::getpid()));
    // Without a window manager the border stays: a 3 px border turns an 80x60 window into 86x66
    // bounds at the same origin.
    if (!options().windowManager) { // a window manager resets its clients' borders
        ASSERT_NE(find(bordered), nullptr);
        const QRect inner = nativeGeometry(bordered);
        EXPECT_EQ(*find(bordered)->bounds, toRect(QRectF(inner.x(), inner.y(), inner.width() + 6, inner.height() + 6)));
    }
}

// The server is asked for the window list and for the monitors once per capture: the shareable
// windows and the candidates come from the same reading, and so do the displays, their bounds
// and the screenshots' rectangles.
TEST(X11CapturePlatform, ACaptureReadsTheWindowListAndTheMonitorsOnce)
{
    // A foreign window on the first monitor, so every capture has a candidate from another
    // process.
    ForeignWindow foreign(QRect(nativeMonitor(0).x() + 80, 90, 120, 100), orange);
    ASSERT_TRUE(foreign.ready());
    auto platform = std::make_shared<X11CapturePlatform>();
    CaptureService service(platform);
    for (int capture = 1; capture <= 2; ++capture) {
        SCOPED_TRACE(capture);
        const std::vector<FrozenDisplay> frames = captureAll(service);
        ASSERT_EQ(int(frames.size()), options().monitors);
        // The counters are cumulative, so after capture n each equals n: one read of each per
        // capture.
        EXPECT_EQ(platform->windowListReads(), capture);
        EXPECT_EQ(platform->monitorReads(), capture);
        const FrozenDisplay* frame = frameOf(frames, screenAt(0));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(std::any_of(frame->candidates.begin(), frame->candidates.end(),
                                [&](const WindowCandidate& c) { return c.owner == foreign.pid(); }));
    }
    // Outside a capture the list is read afresh.
    const std::vector<WindowListEntry> entries = platform->windowList();
    // A direct list request outside a capture reads the server again, raising the count to 3.
    EXPECT_EQ(platform->windowListReads(), 3);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const WindowListEntry& e) { return e.number == foreign.id(); }));
}

// The screen is left to redraw only after a window of ours was taken off it, and only on the
// display that window was on.
TEST(X11CapturePlatform, WaitsForTheRedrawOnlyWhenAWindowWasHidden)
{
    std::vector<std::chrono::milliseconds> waits;
    // The platform is given the wait it uses for settling; this one records each requested
    // duration and then sleeps for it.
    auto platform = std::make_shared<X11CapturePlatform>([&waits](std::chrono::milliseconds duration) {
        waits.push_back(duration);
        return sleepFor(duration, {});
    });
    CaptureService service(platform);
    ASSERT_EQ(int(captureAll(service).size()), options().monitors);
    // With no window of ours on the screen nothing is hidden, so nothing is waited for.
    EXPECT_TRUE(waits.empty()) << "nothing of ours was on the screen";

    ColourWindow ours(magenta);
    ours.setGeometry(QRect(screenAt(0)->geometry().topLeft() + QPoint(100, 120), QSize(200, 140)));
    ours.show();
    ASSERT_TRUE(shownAndDrawn(ours, magenta));
    const std::vector<FrozenDisplay> frames = captureAll(service);
    const FrozenDisplay* frame = frameOf(frames, screenAt(0));
    ASSERT_NE(frame, nullptr);
    // Our window was hidden for the grab, so its colour is not in the frame.
    EXPECT_NE(frame->image.pixels().pixel(nativeGeometry(ours).center() - nativeMonitor(0).topLeft()), magenta);
    // The settle time depends on whether a compositing manager redraws the screen.
    const auto settle = options().compositor ? X11CapturePlatform::compositorSettle : X11CapturePlatform::exposeSettle;
    // Exactly one wait, of that length, because only the first display had a window of ours on it.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{settle}) << "one wait, for the first display only";
    EXPECT_TRUE(shownAndDrawn(ours, magenta));
}

namespace {

// Counts the times a window of ours is hidden.
class HideCounter final : public QObject {
public:
    // Number of Hide events seen since installation.
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds one for each Hide event and nothing for any other; returning false
        // keeps the event going to the window.
        hides += event->type() == QEvent::Hide;
        return false;
    }
};

} // namespace

// Our windows leave the screen for a grab only when our process is excluded: one that excludes
// no process (the warm start's, which a new pin may meet) grabs them as they stand, never
// hiding one for a moment.
TEST(X11CapturePlatform, AGrabHidesOurWindowsOnlyWhenOurProcessIsExcluded)
{
    ColourWindow ours(QColor::fromRgb(magenta));
    ours.setGeometry(QRect(screenAt(0)->geometry().topLeft() + QPoint(100, 120), QSize(200, 140)));
    ours.show();
    ASSERT_TRUE(shownAndDrawn(ours, magenta));
    HideCounter counter;
    ours.installEventFilter(&counter);
    auto platform = std::make_shared<X11CapturePlatform>();
    std::optional<quint32> display;
    // Finds the display ID whose frame matches Qt's first screen.
    for (const ScreenInfo& screen : platform->screens())
        if (screen.frame == toRect(QRectF(screenAt(0)->geometry())))
            display = screen.displayID;
    ASSERT_TRUE(display);
    const QPoint centre = nativeGeometry(ours).center() - nativeMonitor(0).topLeft();
    ScreenshotRequest request;
    request.displayID = *display;

    // A request excluding no process grabs our window as it stands, without hiding it even once.
    const auto kept = finish(platform->screenshot(request));
    ASSERT_TRUE(kept.value.has_value());
    EXPECT_EQ(kept.value->pixel(centre), magenta);
    EXPECT_EQ(counter.hides, 0);

    // Excluding this process's ID takes our window off the screen for the grab: exactly one hide,
    // and it is shown again afterwards.
    request.excludedProcessIDs = {platform->processID()};
    const auto left = finish(platform->screenshot(request));
    ASSERT_TRUE(left.value.has_value());
    EXPECT_NE(left.value->pixel(centre), magenta);
    EXPECT_EQ(counter.hides, 1);
    EXPECT_TRUE(shownAndDrawn(ours, magenta));
}

// A frame that no window manager lists among its clients: the client carrying WM_STATE is
// searched for below it, here two levels down, and the frame's bounds are the window's.
TEST(X11CapturePlatform, WindowListFindsTheClientDeepInsideAnUnlistedFrame)
{
    auto connection = XcbConnection::open();
    ASSERT_TRUE(connection);
    xcb_connection_t* c = connection->get();
    const QRect frameRect(nativeMonitor(0).x() + 400, 300, 300, 200);
    // Creates a window with a background pixel and the override-redirect flag; the values follow
    // the mask bits in ascending order, as XCB requires.
    const auto create = [&](xcb_window_t parent, const QRect& rect, bool overrideRedirect) {
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {0x336699u, overrideRedirect ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        return window;
    };
    // Override-redirect, so that a window manager leaves the frame as it is.
    const xcb_window_t frame = create(connection->root(), frameRect, true);
    const xcb_window_t decoration = create(frame, QRect(0, 0, 300, 20), false);
    const xcb_window_t inner = create(frame, QRect(0, 20, 300, 180), false);
    // The client sits two levels under the frame: frame, then inner, then client, with a
    // decoration window beside inner.
    const xcb_window_t client = create(inner, QRect(0, 0, 300, 180), false);
    const xcb_atom_t wmState = connection->atom("WM_STATE");
    // WM_STATE holds two 32-bit items, state 1 (ICCCM NormalState) and no icon window; only the
    // client carries it.
    const uint32_t state[] = {1, XCB_WINDOW_NONE};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, wmState, wmState, 32, 2, state);
    // Children are mapped before the frame, so the whole tree appears at once when the frame is
    // mapped.
    for (xcb_window_t window : {client, inner, decoration, frame})
        xcb_map_window(c, window);
    XcbConnection::sync(c);

    X11CapturePlatform platform;
    const std::vector<WindowListEntry> entries = platform.windowList();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const WindowListEntry& e) { return e.number == quint32(client); });
    ASSERT_NE(entry, entries.end());
    // The client's entry takes the unlisted frame's bounds, and the frame itself is not listed
    // separately.
    EXPECT_EQ(entry->bounds, std::optional<Rect>(toRect(QRectF(frameRect))));
    EXPECT_EQ(entry->ownerPID, qint32(::getpid())) << "the server knows the creator";
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [&](const WindowListEntry& e) { return e.number == quint32(frame); }));
    // Destroying the frame also destroys its subwindows, leaving the server as it was.
    xcb_destroy_window(c, frame);
    XcbConnection::sync(c);
}

// The application in front is the owner of the active window (the window manager's word), or
// of the focused top-level when no window manager runs; another process's window counts as
// that process, ours as ours.
TEST(X11CapturePlatform, FrontProcessOwnsTheActiveWindow)
{
    const QRect monitor = nativeMonitor(0);
    ForeignWindow foreign(QRect(monitor.topLeft() + QPoint(40, 40), QSize(200, 120)), orange);
    ASSERT_TRUE(foreign.ready());
    ColourWindow own(Qt::darkCyan);
    own.setGeometry(QRect(screenAt(0)->geometry().topLeft() + QPoint(300, 40), QSize(120, 80)));
    own.show();
    ASSERT_TRUE(runUntil([&] { return own.windowHandle()->isExposed(); }, 10s));

    X11CapturePlatform platform;
    // With a window manager the window is activated; without one it only receives input focus.
    const QString verb = options().windowManager ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    X11Environment::server()->run(QStringLiteral("xdotool"), {verb, QString::number(foreign.id())});
    // Polled, since the change of active or focused window reaches the server asynchronously.
    EXPECT_TRUE(runUntil([&] { return platform.frontPID() == foreign.pid(); }, 5s))
        << "front " << platform.frontPID().value_or(-1) << ", foreign " << foreign.pid();

    // Activating our own window must make this process the front one.
    X11Environment::server()->run(QStringLiteral("xdotool"), {verb, QString::number(own.winId())});
    EXPECT_TRUE(runUntil([&] { return platform.frontPID() == qint32(::getpid()); }, 5s))
        << "front " << platform.frontPID().value_or(-1);
}
