/*
 * Unit tests for DocumentViewport, a mapping between a document rectangle and screen space given
 * by a screen origin and a uniform scale. The make() factory and each derived viewport return an
 * optional value and refuse input that cannot be drawn: non-positive or non-finite scales, empty
 * or non-finite rectangles, and extents that overflow a double. Later tests check that points and
 * rectangles map both ways, that zooming about an anchor keeps the document point under it, and
 * that replacing the document rectangle keeps origin and scale.
 */
#include "core/DocumentViewport.h"

#include "support/NonFinite.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorlith;

namespace {
// The largest finite double, used to push sums and products past the finite range.
constexpr double kBig = std::numeric_limits<double>::max();
} // namespace

TEST(DocumentViewport, RefusesWhatCannotBeShown)
{
    struct Case {
        const char* name;
        Rect rect;
        Point origin;
        double scale;
    };
    // Each overflow row makes a finite input give an infinite result. kBig + kBig overflows maxX,
    // and kBig × 2 overflows the scaled width. With origin kBig, adding kBig / 2 × 1.5 overflows
    // the screen extent.
    const Case refused[] = {
        {"scale 0", Rect(0, 0, 100, 50), {0, 0}, 0},
        {"negative scale", Rect(0, 0, 100, 50), {0, 0}, -1},
        {"NaN scale", Rect(0, 0, 100, 50), {0, 0}, kNaN},
        {"infinite scale", Rect(0, 0, 100, 50), {0, 0}, kInf},
        {"NaN origin", Rect(0, 0, 100, 50), {kNaN, 0}, 1},
        {"width 0", Rect(0, 0, 0, 50), {0, 0}, 1},
        {"width -10", Rect(10, 0, -10, 50), {0, 0}, 1},
        {"height 0", Rect(0, 0, 100, 0), {0, 0}, 1},
        {"NaN rect", Rect(kNaN, 0, 100, 50), {0, 0}, 1},
        {"maxX overflows", Rect(kBig, 0, kBig, 50), {0, 0}, 1},
        {"scaled width overflows", Rect(0, 0, kBig, 50), {0, 0}, 2},
        {"screen extent overflows", Rect(0, 0, kBig / 2, 50), {kBig, 0}, 1.5},
        {"screen height overflows", Rect(0, 0, 50, kBig / 2), {0, kBig}, 1.5},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(DocumentViewport::make(c.rect, c.origin, c.scale).has_value()) << c.name;
    // Extreme but finite values, such as negative coordinates, a thin rectangle and a tiny scale,
    // are still accepted.
    EXPECT_TRUE(DocumentViewport::make(Rect(-5, -5, 0.001, 1e6), {-3000, 20}, 1e-3).has_value());
}

TEST(DocumentViewport, MapsPointsAndRectanglesBothWays)
{
    // Document rectangle 100,50 400 × 300 shown at screen (1000,200) with scale 2.
    const auto v = DocumentViewport::make(Rect(100, 50, 400, 300), {1000, 200}, 2);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->screenRect(), Rect(1000, 200, 800, 600));
    // Screen = origin + (document − rectangle origin) × scale: 1000 + (110 − 100) × 2 = 1020, and
    // 200 + (60 − 50) × 2 = 220.
    EXPECT_EQ(v->screenPoint({110, 60}), (Point{1020, 220}));
    EXPECT_EQ(v->documentPoint({1020, 220}), (Point{110, 60}));
    EXPECT_EQ(v->screenRect(Rect(110, 60, 10, 5)), Rect(1020, 220, 20, 10));
    // A rectangle with negative extents comes out normalized on screen.
    EXPECT_EQ(v->screenRect(Rect(120, 65, -10, -5)), Rect(1020, 220, 20, 10));
    EXPECT_EQ(v->documentRect(Rect(1020, 220, 20, 10)), Rect(110, 60, 10, 5));
    EXPECT_EQ(v->documentRect(), Rect(100, 50, 400, 300));
}

TEST(DocumentViewport, ZoomKeepsTheDocumentPointUnderTheAnchor)
{
    const auto v = DocumentViewport::make(Rect(100, 50, 400, 300), {1000, 200}, 1.25);
    ASSERT_TRUE(v);
    const Point anchor{1137, 333};
    const Point before = v->documentPoint(anchor);

    // The zoomed viewport keeps the document rectangle and takes the new scale, so only its screen
    // origin can absorb the anchor.
    const auto zoomed = v->scaled(2, anchor);
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->scale(), 2);
    EXPECT_EQ(zoomed->documentRect(), v->documentRect());
    // Compared within a few ulps, since the origin shift is computed in floating point.
    EXPECT_DOUBLE_EQ(zoomed->documentPoint(anchor).x, before.x);
    EXPECT_DOUBLE_EQ(zoomed->documentPoint(anchor).y, before.y);

    // A scale of zero or NaN is refused as in make().
    EXPECT_FALSE(v->scaled(0, anchor).has_value());
    EXPECT_FALSE(v->scaled(kNaN, anchor).has_value());
}

TEST(DocumentViewport, ReplacingTheRectangleKeepsOriginAndScale)
{
    const auto v = DocumentViewport::make(Rect(0, 0, 400, 300), {10, 20}, 1.5);
    ASSERT_TRUE(v);
    const auto cropped = v->replacingDocumentRect(Rect(50, 50, 100, 100));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->screenOrigin(), (Point{10, 20}));
    EXPECT_EQ(cropped->scale(), 1.5);
    // The new 100 × 100 rectangle times 1.5 gives 150 × 150 at the unchanged origin.
    EXPECT_EQ(cropped->screenRect(), Rect(10, 20, 150, 150));
    EXPECT_NE(cropped, v);
    // A rectangle with negative width is refused as in make().
    EXPECT_FALSE(v->replacingDocumentRect(Rect(0, 0, -1, 10)).has_value());
}
