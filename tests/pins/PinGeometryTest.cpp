#include "app/pins/PinGeometry.h"
#include "app/pins/PinResizeRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vorlith {
namespace {

using namespace pinGeometry;

const Rect visible(0, 25, 1440, 875); // a menu bar's worth taken from the top

TEST(PinGeometry, FitsANewPin)
{
    struct Case {
        const char* name;
        Size selection;
        std::optional<Point> near;
        double scale;
        Rect frame; // expected, to 0.01
    };
    const double big = 859.0 / 3000;
    const Case cases[] = {
        // Shrunk to the visible height less 16, centred in V.
        {"large", {4000, 3000}, std::nullopt, big,
         Rect((1440 - 4000 * big) / 2, 25 + 8, 4000 * big, 859)},
        // Never enlarged; centred.
        {"small", {100, 50}, std::nullopt, 1, Rect(670, 25 + 437.5 - 25, 100, 50)},
        // Near the right edge: its right edge stays 8 inside.
        {"near right edge", {100, 50}, Point{1430, 400}, 1, Rect(1440 - 8 - 100, 375, 100, 50)},
        // Near a point on another screen: still inside this V.
        {"near elsewhere", {100, 50}, Point{2500, -300}, 1, Rect(1440 - 108, 33, 100, 50)},
        {"near bottom", {100, 50}, Point{20, 2000}, 1, Rect(8, 900 - 58, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit placed = fit(c.selection, visible, c.near);
        EXPECT_NEAR(placed.scale, c.scale, 1e-9);
        EXPECT_NEAR(placed.screenRect.minX(), c.frame.minX(), 0.01);
        EXPECT_NEAR(placed.screenRect.minY(), c.frame.minY(), 0.01);
        EXPECT_NEAR(placed.screenRect.width(), c.frame.width(), 0.01);
        EXPECT_NEAR(placed.screenRect.height(), c.frame.height(), 0.01);
    }
    const Fit large = fit({4000, 3000}, visible, std::nullopt);
    EXPECT_NEAR(large.scale, 0.2863, 1e-4);
    EXPECT_NEAR(large.screenRect.width(), 1145, 1);
    EXPECT_EQ(percentage(large.scale), 29);
}

// A batch as the import places it: each image a step from the anchor, after the one before.
std::vector<Rect> placeBatch(const std::vector<Size>& sizes, const Point& anchor)
{
    std::vector<Rect> frames;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const Point near{anchor.x + batchStep * double(k), anchor.y + batchStep * double(k)};
        frames.push_back(fit(sizes[k], visible, near, std::nullopt, frames).screenRect);
    }
    return frames;
}

// Some point of `frame` (on a 2-point grid) lies outside every frame in `above`.
bool partlyVisible(const Rect& frame, const std::vector<Rect>& above)
{
    for (double x = frame.minX() + 1; x < frame.maxX(); x += 2)
        for (double y = frame.minY() + 1; y < frame.maxY(); y += 2)
            if (std::none_of(above.begin(), above.end(), [&](const Rect& r) { return r.contains(Point{x, y}); }))
                return true;
    return false;
}

// Every pin of a batch stays at least partly visible under the later ones, wherever the
// anchor is: the clamp into V, or a larger image centred a step further, would bury it.
TEST(PinGeometry, APinOfABatchNeverBuriesTheOnesBeforeIt)
{
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        Point anchor;
    };
    const Case cases[] = {
        // The pointer on a second screen to the right: both clamped against V's right edge.
        {"anchor on another screen", {{300, 200}, {800, 600}}, {2500, 600}},
        {"near the bottom-right corner", {{200, 150}, {200, 150}, {200, 150}}, {1430, 890}},
        {"a larger image after a smaller one", {{100, 50}, {600, 400}}, {700, 450}},
        {"growing, three", {{120, 80}, {400, 300}, {900, 700}}, {2000, 2000}},
        {"two as large as V", {{4000, 3000}, {4000, 3000}}, {720, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> frames = placeBatch(c.sizes, c.anchor);
        for (std::size_t j = 0; j < frames.size(); ++j) {
            const Rect& f = frames[j];
            EXPECT_GE(f.minX(), visible.minX() + 8 - 1e-9) << j;
            EXPECT_LE(f.maxX(), visible.maxX() - 8 + 1e-9) << j;
            EXPECT_GE(f.minY(), visible.minY() + 8 - 1e-9) << j;
            EXPECT_LE(f.maxY(), visible.maxY() - 8 + 1e-9) << j;
            EXPECT_TRUE(partlyVisible(f, std::vector<Rect>(frames.begin() + std::ptrdiff_t(j) + 1, frames.end())))
                << "pin " << j << " is buried";
        }
    }
    // Where the step survives the clamp, the pins stand where their points put them.
    const std::vector<Rect> plain = placeBatch({{100, 50}, {100, 50}}, {700, 450});
    EXPECT_EQ(plain[0], Rect(650, 425, 100, 50));
    EXPECT_EQ(plain[1], Rect(674, 449, 100, 50));
}

// A tray that reserves nothing (trayer with its defaults on top): the visible frame is the whole
// screen, and the tray icon stays free of a new pin and its handles (12 beyond the image), 8
// clear, like the frame's edges.
TEST(PinGeometry, ANewPinLeavesTheTrayIconFree)
{
    const Rect screen(0, 0, 1920, 1080);
    const Rect topIcon(948, 0, 24, 26);
    const Rect bottomIcon(1890, 1054, 24, 26);
    const double large = 1026.0 / 1080;
    struct Case {
        const char* name;
        Size selection;
        std::optional<Point> near;
        Rect icon;
        double scale;
        Rect frame; // expected, to 0.01
    };
    const Case cases[] = {
        // Centred on the pointer on the icon, it would cover it: below it instead, 20 clear.
        {"at the icon", {200, 100}, Point{960, 13}, topIcon, 1, Rect(860, 46, 200, 100)},
        // A whole screenshot: below it too, where it can be largest.
        {"a whole screenshot", {1920, 1080}, Point{960, 13}, topIcon, large, Rect(48, 46, 1920 * large, 1026)},
        // An icon at the right end of a bottom panel: the nearest free place is above it.
        {"at a bottom icon", {300, 200}, Point{1900, 1060}, bottomIcon, 1, Rect(1612, 834, 300, 200)},
        // Beside the icon with room to spare: as without it.
        {"far from the icon", {200, 100}, Point{400, 500}, topIcon, 1, Rect(300, 450, 200, 100)},
        {"just clear of it", {200, 100}, Point{1092, 58}, topIcon, 1, Rect(992, 8, 200, 100)},
        // An icon on another screen changes nothing here.
        {"an icon elsewhere", {200, 100}, Point{960, 13}, Rect(2500, 0, 24, 26), 1, Rect(860, 8, 200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit placed = fit(c.selection, screen, c.near, c.icon);
        EXPECT_NEAR(placed.scale, c.scale, 1e-9);
        EXPECT_NEAR(placed.screenRect.minX(), c.frame.minX(), 0.01);
        EXPECT_NEAR(placed.screenRect.minY(), c.frame.minY(), 0.01);
        EXPECT_NEAR(placed.screenRect.width(), c.frame.width(), 0.01);
        EXPECT_NEAR(placed.screenRect.height(), c.frame.height(), 0.01);
        // No resize handle reaches the icon.
        for (const Rect& handle : resizePanelFrames(placed.screenRect))
            EXPECT_FALSE(handle.intersects(c.icon));
    }
    // Without an icon, or an icon that is no place, the fit is as ever.
    for (const std::optional<Rect>& none : {std::optional<Rect>(), std::optional<Rect>(Rect(948, 0, 0, 26)),
                                            std::optional<Rect>(Rect(NAN, 0, 24, 26))})
        EXPECT_EQ(fit({200, 100}, screen, Point{960, 13}, none).screenRect, Rect(860, 8, 200, 100));
    const auto viewport = fittedViewport(Rect(0, 0, 200, 100), screen, Point{960, 13}, topIcon);
    ASSERT_TRUE(viewport);
    EXPECT_EQ(viewport->screenRect(), Rect(860, 46, 200, 100));
}

TEST(PinGeometry, FittedViewportRefusesSelectionsThatCannotBeShown)
{
    EXPECT_FALSE(fittedViewport(Rect(0, 0, 0, 10), visible, std::nullopt));
    EXPECT_FALSE(fittedViewport(Rect(0, 0, NAN, 10), visible, std::nullopt));
    EXPECT_FALSE(fittedViewport(Rect(0, 0, 10, INFINITY), visible, std::nullopt));
    const auto viewport = fittedViewport(Rect(200, 100, 100, 50), visible, std::nullopt);
    ASSERT_TRUE(viewport);
    EXPECT_EQ(viewport->documentRect(), Rect(200, 100, 100, 50));
    EXPECT_EQ(viewport->screenRect(), Rect(670, 437.5, 100, 50));
}

TEST(PinGeometry, StripAndBadgeSitInsideTheImageAndTheScreen)
{
    const Size strip = stripSize;
    // Inside the top-right corner, 7 in.
    EXPECT_EQ(stripFrame(Rect(100, 200, 400, 300), visible, strip), Rect(500 - 135 - 7, 207, 135, 39));
    // Image running off the right: 6 inside V.
    EXPECT_EQ(stripFrame(Rect(1300, 200, 400, 300), visible, strip), Rect(1440 - 6 - 135, 207, 135, 39));
    // Image running off the left: never left of V.
    EXPECT_EQ(stripFrame(Rect(-500, 200, 100, 300), visible, strip).minX(), 6);
    // Image low on the screen: the strip stays 6 above V's bottom.
    EXPECT_EQ(stripFrame(Rect(100, 880, 400, 300), visible, strip).minY(), 900 - 6 - 39);
    EXPECT_EQ(badgeFrame(Rect(100, 200, 400, 300), {40, 18}), Rect(108, 208, 40, 18));
    EXPECT_EQ(ringFrame(Rect(100, 200, 400, 300)), Rect(56, 156, 488, 388));
}

// An edited pin's feedback: all of it on the part of the image on the screen, clear of the strip
// and badge as they stand there and of the toolbar's panel, or nowhere. Its text needs 64 points
// of height below 80 of width, 48 above.
TEST(PinGeometry, FeedbackStandsWhereAllOfItIsSeen)
{
    const auto text = [](double width) { return width < 80 ? 64.0 : 48.0; };
    const auto around = [](const Rect& F, const Rect& chrome = Rect()) {
        std::vector<Rect> kept{stripFrame(F, visible), badgeFrame(F, {40, 18})};
        if (!chrome.isEmpty())
            kept.push_back(chrome);
        return kept;
    };
    struct Case {
        const char* what;
        Rect image;
        Rect chrome;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        // Beneath the strip, which reaches down further than the badge, the width of the image.
        {"a 240 × 160 pin", Rect(380, 320, 240, 160), Rect(8, 490, 681, 117), Rect(388, 374, 224, 48)},
        // Wide enough to stand left of the strip: beneath the badge, 300 wide.
        {"a wide pin", Rect(200, 200, 600, 400), Rect(), Rect(208, 234, 300, 48)},
        // The toolbar's panel over the image's lower part: above it.
        {"a panel over the image", Rect(200, 200, 600, 400), Rect(100, 250, 681, 117), Rect(208, 234 + 141, 300, 48)},
        // Off the screen's right: the part on it, under the strip kept inside the screen.
        {"off the right", Rect(1330, 300, 240, 160), Rect(), Rect(1338, 354, 94, 48)},
        // Off the left: from the screen's edge.
        {"off the left", Rect(-150, 300, 240, 160), Rect(), Rect(8, 354, 74, 64)},
        // Too little of it on the screen, or too small: nowhere.
        {"hanging off the bottom", Rect(600, 850, 240, 160), Rect(), std::nullopt},
        {"a 120 × 80 pin", Rect(440, 360, 120, 80), Rect(), std::nullopt},
        {"off every screen", Rect(2000, 300, 240, 160), Rect(), std::nullopt},
    };
    for (const auto& [what, image, chrome, expected] : cases) {
        SCOPED_TRACE(what);
        const std::optional<Rect> frame = feedbackFrame(image, visible, around(image, chrome), text);
        EXPECT_EQ(frame, expected);
        for (const Rect& kept : around(image, chrome))
            EXPECT_FALSE(frame && frame->intersects(kept));
    }
}

TEST(PinGeometry, ResizePanelsFrameTheImage)
{
    const auto panels = resizePanelFrames(Rect(100, 200, 400, 300));
    const Rect expected[] = {
        Rect(88, 188, 24, 24),  Rect(488, 188, 24, 24), Rect(88, 488, 24, 24), Rect(488, 488, 24, 24),
        Rect(112, 194, 376, 12), Rect(112, 494, 376, 12), Rect(94, 212, 12, 276), Rect(494, 212, 12, 276),
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(panels[size_t(i)], expected[i]) << i;
    // A 20 × 20 pin: the edge panels have no length, only the corners remain.
    const auto tiny = resizePanelFrames(Rect(0, 0, 20, 20));
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(tiny[size_t(i)].isEmpty()) << i;
    EXPECT_EQ(tiny[4].width(), 0);
    EXPECT_EQ(tiny[6].height(), 0);
}

TEST(PinGeometry, ToolbarSpaceIsTheScreensTopLeft)
{
    const Rect screen(1440, 0, 1920, 1080);
    EXPECT_EQ(toolbarSelection(Rect(1500, 100, 300, 200), screen), Rect(60, 100, 300, 200));
    EXPECT_EQ(chromeFrame(screen, {60, 310}, {400, 44}), Rect(1500, 310, 400, 44));
}

TEST(PinGeometry, ConstrainKeepsThePinOnAScreen)
{
    const DisplayScreen first{1, Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875)};
    const DisplayScreen second{2, Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080)};
    // Off every screen (its display was removed): the first screen, 32 points of it inside.
    const Rect gone(4000, 300, 400, 300);
    const auto chosen = mostOverlapping(gone, {first, second});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->displayNumber, 1u);
    EXPECT_EQ(constrainedOrigin(gone, chosen->visibleFrame), Point(1440 - 32, 300));
    // Equal overlap on two screens: the earlier one.
    const Rect straddling(1340, 100, 200, 100);
    EXPECT_EQ(mostOverlapping(straddling, {first, second})->displayNumber, 1u);
    // The larger overlap wins.
    EXPECT_EQ(mostOverlapping(Rect(1400, 100, 200, 100), {first, second})->displayNumber, 2u);
    EXPECT_FALSE(mostOverlapping(gone, {}));
    // Far left, far above, far below.
    EXPECT_EQ(constrainedOrigin(Rect(-1000, 100, 400, 300), first.visibleFrame), Point(32 - 400, 100));
    EXPECT_EQ(constrainedOrigin(Rect(100, -500, 400, 300), first.visibleFrame), Point(100, 25));
    EXPECT_EQ(constrainedOrigin(Rect(100, 2000, 400, 300), first.visibleFrame), Point(100, 900 - 32));
}

TEST(PinGeometry, WindowPixelsMeetAtEveryScale)
{
    // At scale 1.5 an image at 100.4 points is 150.6 pixels: the ring and the image are both
    // placed from the same rounded edges, so a border drawn at the ring's inset meets the image.
    const Rect image(100.4, 50.2, 300.5, 200.3);
    const QRect content = windowRect(image);
    const QRect ring = windowRect(ringFrame(image));
    EXPECT_EQ(content, QRect(100, 50, 301, 201)); // 400.9 and 250.5 round up
    EXPECT_EQ(content.left() - ring.left(), 44);
    EXPECT_EQ(ring.right() - content.right(), 44);
    EXPECT_EQ(windowRect(Rect(0.5, 0, 0.4, 1)).width(), 0);
}

TEST(PinResizeRegion, FindsTheHandleUnderAPoint)
{
    struct Case {
        Rect bounds;
        Point p;
        std::optional<SelectionHandle> handle;
    };
    const Rect image(0, 0, 400, 300);
    const Case cases[] = {
        {image, {-10, -10}, SelectionHandle::topLeft},
        {image, {-13, -13}, std::nullopt},
        {image, {-12, 150}, std::nullopt}, // inside the reach but beyond an edge band
        {image, {412, 312}, SelectionHandle::bottomRight},
        {image, {395, -5}, SelectionHandle::topRight},
        {image, {5, 290}, SelectionHandle::bottomLeft},
        {image, {-4, 150}, SelectionHandle::left},
        {image, {404, 150}, SelectionHandle::right},
        {image, {200, 306}, SelectionHandle::bottom},
        {image, {200, 150}, std::nullopt},
        {Rect(0, 0, 40, 30), {20, 2}, SelectionHandle::top},
        {Rect(0, 0, 40, 30), {20, 15}, std::nullopt},
        {Rect(0, 0, 40, 30), {2, 2}, SelectionHandle::topLeft},
        // The corner zones overlap on a small image: the first corner wins.
        {Rect(0, 0, 20, 20), {10, 10}, SelectionHandle::topLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinResizeRegion::handle(c.p, c.bounds), c.handle) << c.p.x << "," << c.p.y;
}

} // namespace
} // namespace vorlith
