/*
 * Unit tests for CaptureGeometry, which maps rectangles measured in display points onto the pixel
 * grid of a captured bitmap, and for the selection-handle helpers built on it. Each test builds a
 * geometry from a point size and a pixel size, then checks one operation: pixel coverage through
 * pixels(), clamping and moving of selections, per-display local rectangles, handle positions, and
 * resizing by handle. Every expected value is fixed in the test data, so a change to rounding or
 * clamping rules shows up as a failed case named in the message.
 */
#include "core/CaptureGeometry.h"

#include "support/NonFinite.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorlith;

namespace {
// Points 1440 × 900 over pixels 2880 × 1800, so one point is two pixels on each axis.
const CaptureGeometry retina{{1440, 900}, {2880, 1800}};
} // namespace

TEST(CaptureGeometry, PixelsCoverEveryTouchedPixelInsideTheBitmap)
{
    struct Case {
        const char* name;
        CaptureGeometry geometry;
        Rect rect;
        std::optional<Rect> expected;
    };
    // Worked case "fractional": x 10.25 to 110.75 doubles to 20.5 to 221.5, which widens outward
    // to 20 to 222 (width 202). y 10.25 to 60.25 doubles to 20.5 to 120.5, which widens to 20 to
    // 121 (height 101). "cut at the image" clips 2800 to 3000 at 2880 (width 80) and 1760 to 1960
    // at 1800 (height 40). In "fractional scale" the x scale is 1.501, so 999.9 maps to about
    // 1500.85 and only the last column 1500 remains. Zero, empty or non-finite input yields no
    // rectangle.
    const Case cases[] = {
        {"fractional", retina, Rect(10.25, 10.25, 100.5, 50), Rect(20, 20, 202, 101)},
        {"negative extents", retina, Rect(110.75, 60.25, -100.5, -50), Rect(20, 20, 202, 101)},
        {"cut at the image", retina, Rect(1400, 880, 100, 100), Rect(2800, 1760, 80, 40)},
        {"fractional scale", {{1000, 500}, {1501, 751}}, Rect(999.9, 0, 10, 1), Rect(1500, 0, 1, 2)},
        {"outside", retina, Rect(2000, 10, 50, 50), std::nullopt},
        {"zero width", retina, Rect(10, 10, 0, 50), std::nullopt},
        {"no pixels", {{1440, 900}, {0, 0}}, Rect(10, 10, 50, 50), std::nullopt},
        {"no points", {{0, 900}, {2880, 1800}}, Rect(10, 10, 50, 50), std::nullopt},
        {"infinite pixels", {{1440, 900}, {kInf, 1800}}, Rect(10, 10, 50, 50), std::nullopt},
        {"NaN rect", retina, Rect(kNaN, 10, 50, 50), std::nullopt},
    };
    // The case name goes into the failure message so a broken row can be found without a debugger.
    for (const Case& c : cases)
        EXPECT_EQ(c.geometry.pixels(c.rect), c.expected) << c.name;
}

TEST(CaptureGeometry, ClampsSelectionsAndMovesInsideTheImage)
{
    // Each coordinate is pinned separately into 0 to 1440 and 0 to 900.
    EXPECT_EQ(retina.clamped({-5, 1000}), (Point{0, 900}));
    // selection() clamps both corners first, then spans them: (0,50) and (100,0) give the
    // rectangle 0,0 to 100,50.
    EXPECT_EQ(retina.selection({-20, 50}, {100, -5}), Rect(0, 0, 100, 50));
    // Corners given in either order make the same normalized rectangle.
    EXPECT_EQ(retina.selection({300, 200}, {100, 150}), Rect(100, 150, 200, 50));

    // Moving right by 100 would end at 1600, so the rectangle is pushed back until its right edge
    // touches 1440 (x = 1340).
    EXPECT_EQ(retina.moving(Rect(1400, 10, 100, 50), {100, 0}), Rect(1340, 10, 100, 50));
    EXPECT_EQ(retina.moving(Rect(10, 10, 100, 50), {-30, -20}), Rect(0, 0, 100, 50));
    // A rectangle wider than the image is cut to the image width at x 0, while the y move of 5
    // still applies.
    EXPECT_EQ(retina.moving(Rect(100, 10, 2000, 50), {5, 5}), Rect(0, 15, 1440, 50));
    EXPECT_EQ(retina.bounds(), Rect(0, 0, 1440, 900));
}

TEST(CaptureGeometry, LocalRectIsTheVisiblePartOnOneDisplay)
{
    // A second display of equal point and pixel size; its origin in the shared coordinate space is
    // passed to localRect() separately.
    const CaptureGeometry second{{1440, 900}, {1440, 900}};
    EXPECT_EQ(second.localRect(Rect(1500, 10, 200, 100), {1440, 0}), Rect(60, 10, 200, 100));
    // Global (1400,-50) minus origin (1440,0) is (-40,-50), and clipping to the display leaves 0,0
    // with size 60 × 50.
    EXPECT_EQ(second.localRect(Rect(1400, -50, 100, 100), {1440, 0}), Rect(0, 0, 60, 50));
    // A rectangle wholly past the display, or one with zero width, gives no local rectangle.
    EXPECT_FALSE(second.localRect(Rect(3000, 10, 200, 100), {1440, 0}).has_value());
    EXPECT_FALSE(second.localRect(Rect(1500, 10, 0, 100), {1440, 0}).has_value());
}

TEST(SelectionHandle, PointsFollowTheTableOrder)
{
    const Rect r(10, 20, 100, 50);
    // Expected handle positions, clockwise from the top-left corner, matching the order of
    // allSelectionHandles.
    const Point expected[] = {{10, 20}, {60, 20}, {110, 20}, {110, 45}, {110, 70}, {60, 70}, {10, 70}, {10, 45}};
    for (size_t i = 0; i < allSelectionHandles.size(); ++i)
        EXPECT_EQ(handlePoint(allSelectionHandles[i], r), expected[i]) << i;
    // A rectangle with negative extents is normalized first, so its top-left handle is still at
    // (10,20).
    EXPECT_EQ(handlePoint(SelectionHandle::topLeft, Rect(110, 70, -100, -50)), (Point{10, 20}));
}

TEST(SelectionHandle, ResizingMovesItsEdgesFlipsAndClamps)
{
    struct Case {
        SelectionHandle handle;
        Rect rect;
        Point to;
        Rect expected;
    };
    using H = SelectionHandle;
    // Traces: dragging bottomRight to (80,80) past the fixed corner (100,100) flips the rectangle
    // to 80..100. The right handle ignores y, and its x of -30 clamps to 0. topRight to (1500,-1)
    // clamps to (1440,0) against the fixed left edge 100 and bottom edge 150. In the last row the
    // untouched edges at -40 are also pulled back to 0.
    const Case cases[] = {
        {H::bottomRight, Rect(100, 100, 50, 50), {80, 80}, Rect(80, 80, 20, 20)},  // flips
        {H::right, Rect(100, 100, 50, 50), {-30, 500}, Rect(0, 100, 100, 50)},     // clamped, y ignored
        {H::topLeft, Rect(100, 100, 50, 50), {90, 95}, Rect(90, 95, 60, 55)},
        {H::top, Rect(100, 100, 50, 50), {0, 120}, Rect(100, 120, 50, 30)},
        {H::bottom, Rect(100, 100, 50, 50), {0, 2000}, Rect(100, 100, 50, 800)},
        {H::left, Rect(100, 100, 50, 50), {200, 0}, Rect(150, 100, 50, 50)},       // past the right edge
        {H::bottomLeft, Rect(100, 100, 50, 50), {120, 130}, Rect(120, 100, 30, 30)},
        {H::topRight, Rect(100, 100, 50, 50), {1500, -1}, Rect(100, 0, 1340, 150)},
        {H::right, Rect(-40, -40, 100, 100), {50, 0}, Rect(0, 0, 50, 60)},         // old edges re-clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizing(c.handle, c.rect, c.to, retina), c.expected) << int(c.handle);
}

// A window's frame arrives in pixels and becomes points by dividing by the screen's scale; its
// pixel rectangle (the size label, the crop) must be those very pixels, at every position.
TEST(CaptureGeometry, AWindowsSnappedRectangleGivesExactlyItsPixels)
{
    for (const double scale : {1.25, 1.5, 1.75, 2.0}) {
        // The point size is the pixel size divided by the scale, as for a window frame given in
        // pixels.
        const CaptureGeometry display{{1366 / scale, 768 / scale}, {1366, 768}};
        int wrong = 0;
        for (int x = 0; x + 160 <= 1366; ++x) {
            for (const auto& [w, h] : {std::pair{160, 100}, std::pair{159, 99}, std::pair{1, 1}}) {
                // Varies y with x so that many vertical positions are tried, keeping y + h inside
                // the 768-pixel height.
                const int y = (x * 7) % (768 - h);
                const Rect window(x / scale, y / scale, w / scale, h / scale);
                // Only the first three mismatches for each scale are reported, and wrong keeps
                // counting the rest.
                if (display.pixels(window) != Rect(x, y, w, h) && ++wrong <= 3)
                    ADD_FAILURE() << "scale " << scale << ": " << w << " pixels at " << x << "," << y << " gave "
                                  << display.pixels(window)->width() << " × " << display.pixels(window)->height();
            }
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
        // The full display in points must give back the whole bitmap with no pixel lost or added
        // through rounding.
        EXPECT_EQ(display.pixels(Rect(0, 0, 1366 / scale, 768 / scale)), Rect(0, 0, 1366, 768));
    }
    // A real fraction of a pixel still covers the pixel it touches.
    const CaptureGeometry display{{1366 / 1.5, 768 / 1.5}, {1366, 768}};
    // 100.01 / 1.5 maps back to 100.01 pixels, a real fraction beyond 100. The covered span
    // therefore runs from 100 to 261 (width 161), one more than rounding noise would give.
    EXPECT_EQ(display.pixels(Rect(100.01 / 1.5, 0, 160 / 1.5, 10)), Rect(100, 0, 161, 15));
}
